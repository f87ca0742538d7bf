"""What the end-to-end UPS cases share: the lines a run logs, and a case
with its own ports (rig.Rig)."""
import lw
import rig

RULE46 = "-" * 46
BEEPER_LINE = "Beeper UPS включен, посылаем комманду на отключение!"
DEFAULT_FIELDS = "(220.5 000.0 220.5 012 50.0 13.6 30.0 "


def status_reply(bits="00001001"):
    return DEFAULT_FIELDS + bits  # as logged: the CR is gone


def report(port, bits="00001001"):
    """The 17 lines of the status report for the simulator's default fields."""
    texts = [("Utility  ", "1=Fail !", "0=Normal"), ("Battery  ", "1=Low !", "0=Normal"),
             ("AVR      ", "1=Active !", "0=Normal"), ("UPS State", "1=UPS Failed !", "0=Normal"),
             ("UPS Type ", "1=Line-Interactive", "0=Online"),
             ("Test     ", "1=In Progress", "0=Not in Progress"),
             ("Shutdown ", "1=Active", "0=Not active"), ("Beeper   ", "1=On", "0=Off")]
    lines = ['IPPON UPS на порту "%s"' % port,
             "I/P voltage         : 220.5V", "I/P fault voltage   : 000.0V",
             "O/P voltage         : 220.5V", "O/P current         : 012%",
             "O/P frequency       : 50.0Hz", "Battery voltage     : 13.6V",
             "Temperature         : 30.0C", "UPS Status byte     : " + bits]
    for bit, (name, one, zero) in zip(bits, texts):
        lines.append("UPS Status.%s: %s" % (name, one if bit == "1" else zero))
    return lines


def query(port, bits="00001001"):
    return ['Отправка комманды "Q1"...', 'Получен ответ "%s"' % status_reply(bits)] + report(port, bits)


def attempt(port):
    return 'Попытка связи через "%s" ...' % port


def silent_query():
    return ['Отправка комманды "Q1"...', 'Получен ответ ""']


class UpsCase(lw.ProgramTest):
    """A program directory and the ports of one case."""

    def setUp(self):
        super().setUp()
        self.rig = rig.Rig(self.dir)
        self.addCleanup(lambda: self.rig.close())

    def fresh_rig(self):
        """Ports for the next case of a table: none of the last case's."""
        self.rig.close()
        self.rig = rig.Rig(self.dir)
        for name in ("ups.log", "ups.txt"):
            if lw.os.path.exists(self.path(name)):
                lw.os.unlink(self.path(name))

    def work(self, *args, preexec_fn=None):
        """One work run with both files; checks the exit code and that the
        console showed exactly the lines the activity log holds."""
        run = self.run_program("log_file_name=ups.log", "info_file_name=ups.txt", *args,
                               preexec_fn=preexec_fn)
        self.assertEqual(run.code, 0, run.stderr)
        lines = run.lines()
        self.assertEqual(lines[-1], "")
        messages = [line[3:] for line in lines[3:-1]]
        self.assertEqual(lw.mask(self.read("ups.log")), lw.log_bytes(messages))
        return messages

    def assert_report(self, lines):
        self.assertEqual(lw.mask(self.read("ups.txt")), lw.report_bytes(lines))

    def start_lines(self, port=None, beeper=True, command=None):
        lines = [RULE46, "Начало работы ..."]
        if port is not None:
            lines.append('По возможности, использовать порт "%s".' % port)
        if beeper:
            lines.append("Отключить beeper UPS, если включен.")
        if command is not None:
            lines.append('Комманда UPS "%s".' % command)
        return lines
