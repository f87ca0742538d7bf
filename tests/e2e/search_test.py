"""The whole program against simulated UPS units, on real (pseudo-)ports."""
import unittest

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


class SearchTest(lw.ProgramTest):
    def setUp(self):
        super().setUp()
        self.rig = rig.Rig(self.dir)
        self.addCleanup(self.rig.close)

    def work(self, *args):
        """One work run with both files; checks the exit code and that the
        console showed exactly the lines the activity log holds."""
        run = self.run_program("log_file_name=ups.log", "info_file_name=ups.txt", *args)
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

    def test_1_named_port_beeper_silenced(self):
        ups = self.rig.add_ups(3)
        self.rig.start()
        messages = self.work("use_port=COM3", "beeper_off=true")
        self.assertEqual(messages, self.start_lines("COM3") + [attempt("COM3")] + query("COM3") +
                         [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
                         query("COM3", "00001000") + ["Завершение работы ..."])
        self.assert_report(report("COM3", "00001000"))
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])

    def test_2_second_listed_port_after_a_silent_one(self):
        silent = self.rig.add_ups(1, options=["--silent"])
        ups = self.rig.add_ups(2)
        self.rig.add_ups(4)
        self.rig.start()
        messages = self.work("beeper_off=true")
        self.assertEqual(messages, self.start_lines() + [
            attempt(""), 'Из реестра системы получены порты: "COM1,COM2,COM4"', attempt("COM1")] +
            silent_query() + [attempt("COM2")] + query("COM2") +
            [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
            query("COM2", "00001000") + ["Завершение работы ..."])
        self.assertEqual(silent.commands(), ["Q1"])
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
        self.assertEqual(self.rig.sims[2].commands(), [])

    def test_3_found_by_probing(self):
        ups = self.rig.add_ups(5, listed=False, options=["--bits", "00000000"])
        self.rig.start()
        messages = self.work("beeper_off=true")
        self.assertEqual(messages, self.start_lines() + [
            attempt(""), 'Из реестра системы получены порты: ""',
            'Перебором получены порты: "COM5"', attempt("COM5")] + query("COM5", "00000000") +
            query("COM5", "00000000") + ["Завершение работы ..."])
        self.assertEqual(ups.commands(), ["Q1", "Q1"])

    def test_4_no_ups_anywhere(self):
        self.rig.start()
        self.write("ups.txt", b"earlier report\r\n")
        messages = self.work("use_port=COM9", "beeper_off=true")
        self.assertEqual(messages, self.start_lines("COM9") + [
            attempt("COM9"), 'Из реестра системы получены порты: ""',
            'Перебором получены порты: ""', "UPS не найден!", "Завершение работы ..."])
        self.assertEqual(self.read("ups.txt"), b"earlier report\r\n")

    def test_5_named_port_held_by_another_program(self):
        held = self.rig.add_ups(3)
        ups = self.rig.add_ups(4)
        self.rig.hold(3)
        self.rig.start(wineserver_without_sys_admin=True)
        messages = self.work("use_port=COM3", "beeper_off=true")
        self.assertEqual(messages, self.start_lines("COM3") + [
            attempt("COM3"), 'Из реестра системы получены порты: "COM4"', attempt("COM4")] +
            query("COM4") + [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
            query("COM4", "00001000") + ["Завершение работы ..."])
        self.assertEqual(held.commands(), [])
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])

    def test_6_pass_through_command(self):
        # T sets the test bit and answers nothing; Q1 alone is never sent.
        cases = [("T#13", ["Q1", "T", "Q1"]), (" q1#13", ["Q1"]), ("Q1#13", ["Q1"])]
        for com, (typed, transcript) in enumerate(cases, start=1):
            with self.subTest(command=typed):
                for name in ("ups.log", "ups.txt"):
                    if lw.os.path.exists(self.path(name)):
                        lw.os.unlink(self.path(name))
                ups = self.rig.add_ups(com, listed=False)
                self.rig.start()
                port = "COM%d" % com
                messages = self.work("use_port=" + port, "ups_command=" + typed)
                expected = self.start_lines(port, beeper=False, command=typed)
                expected += [attempt(port)] + query(port)
                if len(transcript) > 1:
                    expected += ['Отправка комманды "T"...', 'Получен ответ ""']
                    expected += query(port, "00001101")
                self.assertEqual(messages, expected + ["Завершение работы ..."])
                self.assertEqual(ups.commands(), transcript)

    def test_7_wrong_layout_and_late_ups(self):
        wrong = self.rig.add_ups(1, options=["--wrong-layout"])
        # Its answers come after the run has left the port (and ended).
        late = self.rig.add_ups(2, options=["--late", "4000"])
        self.rig.start()
        messages = self.work("beeper_off=true")
        wrong_reply = "(220.5,000.0 220.5 012 50.0 13.6 30.0 00001001"
        self.assertEqual(messages, self.start_lines() + [
            attempt(""), 'Из реестра системы получены порты: "COM1,COM2"',
            attempt("COM1"), 'Отправка комманды "Q1"...', 'Получен ответ "%s"' % wrong_reply,
            attempt("COM2")] + silent_query() + [
            'Перебором получены порты: "COM1,COM2"',
            attempt("COM1"), 'Отправка комманды "Q1"...', 'Получен ответ "%s"' % wrong_reply,
            attempt("COM2")] + silent_query() + ["UPS не найден!", "Завершение работы ..."])
        self.assertEqual(wrong.commands(), ["Q1", "Q1"])
        self.assertEqual(late.commands(), ["Q1", "Q1"])


if __name__ == "__main__":
    unittest.main()
