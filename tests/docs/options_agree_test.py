#!/usr/bin/env python3
"""payroll-calc's contract as its three texts tell it: `payroll-calc --help`, the manual
page (packaging/man/payroll-calc.1.in as the build configured it) and the README's
payroll-calc section name the same options, with the same value names, and the same CSV
columns; the manual page carries the program's version.

The program is the reference: its options are read from its --help, its input columns from
the header paragraph of its --help, its result columns from the CSV header of one
calculation with every result (--ytd-gross and --employer).

    options_agree_test.py PAYROLL_CALC MAN_PAGE README
"""

import re
import subprocess
import sys


def run(program, *arguments):
    return subprocess.run([program, *arguments], check=True, capture_output=True,
                          text=True).stdout


# An option as a text names it: "--gross AMOUNT", "-o FILE", "--employer".
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)(?: ([A-Z][A-Z]*(?:=[A-Z]+)?)\b)?")


def help_options(text):
    """{option: value name or None} of every option --help lists (short and long)."""
    options = {}
    section = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    # "  -o,--output FILE   Write ...": the names, then at most one value name.
    for match in re.finditer(r"^  ((?:-[a-z],)?--[a-z-]+)(?: ([A-Z]+(?:=[A-Z]+)?)\b)?", section,
                             re.MULTILINE):
        for name in match.group(1).split(","):
            options[name] = match.group(2)
    return options


def option_lines(text):
    """The names of each option --help lists, one list an option: ["-o", "--output"]."""
    section = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    return [match.group(1).split(",") for match in
            re.finditer(r"^  ((?:-[a-z],)?--[a-z-]+)", section, re.MULTILINE)]


def help_input_columns(text):
    """The columns the --help's header paragraph names, in its order."""
    paragraph = " ".join(text.split())
    match = re.search(r"The CSV header names the columns (.*?), in any order", paragraph)
    words = re.findall(r"[a-z_]+", match.group(1))
    return [word for word in words if word not in ("and", "optionally")]


def roff_text(line):
    """A line of the manual page as it reads: the font macros' words joined (".BI \\-o
    " FILE"" is "-o FILE"), font escapes dropped."""
    macro = re.match(r"\.(B|I|BI|IB|BR|RB|IR|RI)\s+(.*)", line)
    if macro:
        line = "".join(quoted or bare
                       for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', macro.group(2)))
    line = re.sub(r"\\f[RBIP]", "", line)
    return line.replace("\\-", "-").replace("\\(dq", '"')


def man_sections(page):
    sections = {}
    name = ""
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip('"')
            sections[name] = []
        else:
            sections.setdefault(name, []).append(line)
    return sections


def man_options(sections):
    """{option: value name or None} of every entry (.TP) of OPTIONS."""
    options = {}
    lines = sections["OPTIONS"]
    for i, line in enumerate(lines[:-1]):
        if line != ".TP":
            continue
        for part in roff_text(lines[i + 1]).split(", "):
            match = OPTION.fullmatch(part.strip())
            if match:
                options[match.group(1)] = match.group(2)
    return options


def bold_words(sections, names):
    """The words set in bold in the sections NAMES of the manual page."""
    words = set()
    for name in names:
        for line in sections.get(name, []):
            macro = re.match(r"\.(B|BR|RB|BI|IB)\s+(.*)", line)
            if not macro:
                continue
            parts = [quoted or bare for quoted, bare in
                     re.findall(r'"([^"]*)"|(\S+)', macro.group(2))]
            # The bold words are every other one, from the first (B, BR, BI) or the second.
            start = 1 if macro.group(1) in ("RB", "IB") else 0
            step = 1 if macro.group(1) == "B" else 2
            for part in parts[start::step]:
                words.update(re.findall(r"[a-z_]+", part))
    return words


def readme_section(readme):
    start = readme.index("## From a terminal or a script: `payroll-calc`")
    end = readme.index("\n## ", start + 1)
    return readme[start:end]


def main():
    program, man_page, readme_path = sys.argv[1:4]
    text = run(program, "--help")
    options = help_options(text)
    inputs = help_input_columns(text)
    header = run(program, "--gross", "900", "--period", "BiWeekly", "--status", "Single",
                 "--dependents", "2", "--ytd-gross", "0", "--employer", "--csv").splitlines()[0]
    results = header.split(",")
    with open(man_page, encoding="utf-8") as file:
        man_text = file.read()
    sections = man_sections(man_text)
    with open(readme_path, encoding="utf-8") as file:
        readme = readme_section(file.read())

    failures = []

    def check(what, expected, actual):
        if isinstance(expected, dict):
            for name in sorted(set(expected) | set(actual)):
                if expected.get(name, "(none)") != actual.get(name, "(none)"):
                    failures.append(f"{what}: {name} {expected.get(name, '(none)')} in --help, "
                                    f"{actual.get(name, '(none)')} here")
        elif expected != actual:
            failures.append(f"{what}:\n  --help: {expected}\n  here:   {actual}")

    # The manual page is the version's.
    version = run(program, "--version").split()[-1]
    title = re.match(r'\.TH .* "talvex-payroll ([^"]*)"', man_text)
    check("the manual page's version", version, title.group(1) if title else None)

    # The manual page: the same options with the same value names, in OPTIONS and in the
    # SYNOPSIS; every input and result column in bold where the CSV is described.
    check("the manual page's OPTIONS", options, man_options(sections))
    # The SYNOPSIS: every option it names is one of --help's, with --help's value name (on
    # the option's line or at the start of the next); every option of --help is there by
    # one of its names.
    lines = [roff_text(line) for line in sections["SYNOPSIS"]]
    synopsis = {}
    for i, line in enumerate(lines):
        for match in OPTION.finditer(line):
            value = match.group(2)
            if value is None and not line[match.end():].strip() and i + 1 < len(lines):
                following = re.match(r"\[?([A-Z]+(?:=[A-Z]+)?)\b", lines[i + 1].strip())
                value = following.group(1) if following else None
            synopsis[match.group(1)] = value
    check("the manual page's SYNOPSIS", {name: options.get(name, "(unknown)")
                                          for name in synopsis}, synopsis)
    absent = [names for names in option_lines(text)
              if not any(name in synopsis for name in names)]
    if absent:
        failures.append(f"the manual page's SYNOPSIS names none of {absent}")
    bold = bold_words(sections, ["CSV INPUT", "CSV OUTPUT", "A PAYROLL YEAR", "OPTIONS"])
    check("the columns set in bold in the manual page",
          sorted(inputs + results), sorted(name for name in inputs + results if name in bold))

    # The README: every option by its long or its short name, each value name as --help's;
    # every column in backticks or in a CSV header it shows.
    said = set()
    for match in OPTION.finditer(readme):
        name, value = match.groups()
        if name not in options:
            continue
        said.add(name)
        if value is not None and value != options[name]:
            failures.append(f"the README writes {name} {value}; --help {name} {options[name]}")
    absent = [names for names in option_lines(text) if not any(name in said for name in names)]
    if absent:
        failures.append(f"the README names none of {absent}")
    quoted = set(re.findall(r"`([a-z_]+)`", readme))
    for line in readme.splitlines():
        if re.fullmatch(r"[a-z_]+(,[a-z_]+)+", line):
            quoted.update(line.split(","))
    absent = [name for name in inputs + results if name not in quoted]
    if absent:
        failures.append(f"the README does not name the columns {absent}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(options)} option names, {len(inputs)} input and {len(results)} result "
          f"columns; {len(failures)} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
