"""clipwagon(1) as man shows it: it names every command and option of --help, so it cannot fall
behind the program, and man shows it without a warning."""

import os
import re
import unittest

from clipwagon_words import help_commands, help_long_options, help_options, run

MAN_PAGE = os.environ["CLIPWAGON_MAN_PAGE"]


def render(width, *extra):
    # In the C locale man writes plain ASCII hyphens; wide enough, it breaks no word.
    env = dict(os.environ, LC_ALL="C", MANWIDTH=str(width))
    return run(["man", *extra, "-l", MAN_PAGE], env=env)


class ManPage(unittest.TestCase):
    longMessage = False  # the whole page is no help in a failure

    def test_names_every_command_and_option_of_help(self):
        text = render(2000).stdout
        # Each command heads an entry of its own, at the start of a line.
        for words in help_commands():
            with self.subTest(command=" ".join(words)):
                self.assertRegex(text, rf"(?m)^ +{re.escape(' '.join(words))}( |$)",
                                 "the manual page has no entry for it")
        for option in help_options() + help_long_options():
            with self.subTest(option=option):
                self.assertRegex(text, rf"(?<![\w/-]){re.escape(option)}(?![\w-])",
                                 "the manual page does not name it")

    def test_shows_its_sections_without_a_warning(self):
        shown = render(80, "--warnings")
        self.assertEqual(shown.stderr, "")
        for heading in ("NAME", "SYNOPSIS", "OPTIONS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT",
                        "FILES", "EXAMPLES"):
            with self.subTest(heading=heading):
                self.assertRegex(shown.stdout, f"(?m)^{heading}$")


if __name__ == "__main__":
    unittest.main()
