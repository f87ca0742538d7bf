"""The whole program against simulated UPS units, on real (pseudo-)ports."""
import os
import termios
import unittest

from ups_case import BEEPER_LINE, UpsCase, attempt, query, report, silent_query


class SearchTest(UpsCase):
    def test_1_named_port_beeper_silenced(self):
        ups = self.rig.add_ups(3)
        # Whoever used the line before left it at 9600 with two stop bits (a
        # pseudo-terminal keeps 8 data bits and no parity, whatever it is told).
        fd = os.open(ups.pty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            mode = termios.tcgetattr(fd)
            mode[2] |= termios.CSTOPB
            mode[4] = mode[5] = termios.B9600
            termios.tcsetattr(fd, termios.TCSANOW, mode)
        finally:
            os.close(fd)
        self.rig.start()
        messages = self.work("use_port=COM3", "beeper_off=true")
        self.assertEqual(messages, self.start_lines("COM3") + [attempt("COM3")] + query("COM3") +
                         [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
                         query("COM3", "00001000") + ["Завершение работы ..."])
        self.assert_report(report("COM3", "00001000"))
        self.assertEqual(ups.received(), [("Q1", "2400 8N1"), ("Q", "2400 8N1"), ("Q1", "2400 8N1")])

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
        self.assert_report(report("COM2", "00001000"))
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
        self.assert_report(report("COM5", "00000000"))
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
        self.assert_report(report("COM4", "00001000"))
        self.assertEqual(held.commands(), [])
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])

    def test_6_pass_through_command(self):
        # T sets the test bit and answers nothing; Q1 alone is never sent.
        cases = [("T#13", ["Q1", "T", "Q1"]), (" q1#13", ["Q1"]), ("Q1#13", ["Q1"])]
        for com, (typed, transcript) in enumerate(cases, start=1):
            with self.subTest(command=typed):
                self.fresh_rig()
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
                self.assert_report(report(port, "00001101" if len(transcript) > 1 else "00001001"))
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
        self.assertFalse(os.path.exists(self.path("ups.txt")))
        self.assertEqual(wrong.commands(), ["Q1", "Q1"])
        self.assertEqual(late.commands(), ["Q1", "Q1"])


if __name__ == "__main__":
    unittest.main()
