"""The program's spine, end to end: options, banner, usage, logging, files."""
import unittest

import lw

USAGE = [
    "Использование программы и параметры:",
    "linewatcher [help] [use_port=порт] [beeper_off=true] [ups_command=команда]",
    "            [log_file_name=файл] [info_file_name=файл]",
    "help или запуск без параметров : данное сообщение;",
    "use_port=порт       : использовать для связи с UPS указанный COM-порт,",
    "                      если параметр опущен, указан несуществующий,",
    "                      занятый или ошибочный порт, программа попробует",
    "                      найти UPS, работающие по протоколу \"Centralion",
    "                      Communications Protocol for UPS\" на всех",
    "                      зарегистрированных в системе COM-портах;",
    "beeper_off=true     : отключение beeper'a UPS, если он включен;",
    "ups_command=команда : команда, для прямой передачи в UPS, если не указана,",
    "                      выполняется только запрос статуса UPS и отключение",
    "                      beeper'a UPS, если указан параметр beeper_off=true.",
    "                      В конце команды указать #13 или $0D для передачи <cr>.",
    "  Описание протокола \"Centralion Communications Protocol for UPS\" и перечень",
    "  команд IPPON UPS : http://www.ippon.ru",
    "log_file_name=файл  : если указан, содержит имя файла, куда будет записываться",
    "                      подробный отчет работы программы;",
    "info_file_name=файл : если указан, содержит имя файла, куда будет записываться",
    "                      подробный статус UPS с расшифровкой значений;",
]
BANNER_FIRST = "Console control programm for IPPON UPS"
# The version is the build's project version.
CREDIT = ("linewatcher %s by the linewatcher developers, released 15.12.2026"
          % lw.os.environ["LW_VERSION"])
RULE77 = "-" * 77


class SpineTest(lw.ProgramTest):
    def test_help_run_prints_usage_and_leaves_the_log_alone(self):
        old_log = b"\xff\xfeo\x00l\x00d\x00\r\x00\n\x00"
        self.write("ups.log", old_log)
        run = self.run_program("help", "log_file_name=ups.log", "info_file_name=ups.txt",
                               "beeper_off=true")
        self.assertEqual(run.code, 0)
        text = run.stdout.decode(lw.ANSI)
        lines = text.split("\r\n")
        self.assertEqual(lines[:3], [BANNER_FIRST, CREDIT, RULE77])
        self.assertEqual(lines[3:], USAGE)  # the last line has no line end
        self.assertEqual(text.encode(lw.ANSI), run.stdout)
        self.assertEqual(self.read("ups.log"), old_log)
        self.assertFalse(lw.os.path.exists(self.path("ups.txt")))

    def test_work_runs_log_and_append(self):
        args = ("beeper_off=true", "use_port=COM7", "ups_command=Q#13",
                "log_file_name=ups.log", "info_file_name=ups.txt", "temp_dir=logs")
        first = self.run_program(*args)
        self.assertEqual(first.code, 0)
        messages = ["-" * 46, "Начало работы ...",
                    "По возможности, использовать порт \"COM7\".",
                    "Отключить beeper UPS, если включен.",
                    "Комманда UPS \"Q#13\"."]
        self.assertEqual(first.lines()[0], BANNER_FIRST)
        self.assertEqual(first.lines()[2], RULE77)
        self.assertEqual(first.lines()[3:3 + len(messages)], ["TS " + m for m in messages])
        self.assertEqual(first.lines()[-2:], ["TS Завершение работы ...", ""])
        run_lines = [l[3:] for l in first.lines()[3:-1]]
        self.assertEqual(lw.mask(self.read("logs", "ups.log")), lw.log_bytes(run_lines))
        self.assertFalse(lw.os.path.exists(self.path("logs", "ups.txt")))

        second = self.run_program(*args)
        self.assertEqual(second.code, 0)
        self.assertEqual(lw.mask(self.read("logs", "ups.log")),
                         lw.log_bytes(run_lines + [None] + run_lines))
        # The log's lock file stays for the next run.
        self.assertEqual(sorted(lw.os.listdir(self.path("logs"))), ["ups.log", "ups.log.lock"])


if __name__ == "__main__":
    unittest.main()
