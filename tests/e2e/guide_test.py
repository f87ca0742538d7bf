"""The Russian guide documents exactly the options the program reads, and
names the install each of its folders is for."""
import os
import re
import unittest

SOURCE = os.environ.get("LW_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

def options_read_by_the_program():
    names = set()
    app = os.path.join(SOURCE, "src", "app")
    for name in os.listdir(app):
        if name.endswith(".cc") and not name.endswith("_test.cc"):
            with open(os.path.join(app, name), encoding="utf-8") as f:
                code = f.read()
            names.update(re.findall(r'ReadOption\(\s*\w+\s*,\s*u"(\w+)"', code))
            names.update(re.findall(r'==\s*u"(help)"', code))
    return names


def options_in_the_guide():
    with open(os.path.join(SOURCE, "docs", "guide-ru.txt"), encoding="utf-8") as f:
        guide = f.read()
    section = re.search(r"^3\. ПАРАМЕТРЫ$(.*?)^4\. ", guide, re.M | re.S).group(1)
    # Each option's entry begins at the line's start: "name=value" or "help".
    return set(re.findall(r"^([a-z_]+)(?:=|$)", section, re.M))


class GuideTest(unittest.TestCase):
    def test_guide_lists_the_options_the_program_reads(self):
        read, documented = options_read_by_the_program(), options_in_the_guide()
        self.assertIn("help", read)
        self.assertEqual(read - documented, set(), "read by the program, missing from the guide")
        self.assertEqual(documented - read, set(), "in the guide, not read by the program")

    def test_the_zip_folder_is_named_only_beside_the_msi_folder_and_the_zip(self):
        """C:\\linewatcher is the folder of the ZIP's manual install: wherever
        the guide names it, its section names the MSI's folder first, and
        it or its paragraph says that it is the ZIP's."""
        with open(os.path.join(SOURCE, "docs", "guide-ru.txt"), encoding="utf-8") as f:
            guide = f.read()
        sections = re.split(r"^(?=\d+\. \S)", guide, flags=re.M)
        for section in sections:
            for found in re.finditer(r"C:\\linewatcher(?!-)", section):
                paragraph_end = section.find("\n\n", found.end())
                context = section[:paragraph_end if paragraph_end >= 0 else len(section)]
                line = section[section.rfind("\n", 0, found.start()) + 1:found.end()]
                with self.subTest(line):
                    self.assertRegex(section[:found.start()], r"C:\\Program\s+Files\\linewatcher")
                    self.assertRegex(context, "архив|ZIP")


if __name__ == "__main__":
    unittest.main()
