#!/usr/bin/env python3
"""Checks the layering the build is meant to keep, from the sources and the CMake files:

- a file of a logic folder (any src/ folder that is not ui/ or under a ui/ folder) includes no screen header
  ("<x>/ui/...") and no Qt Widgets header;
- a logic library links no Qt Widgets, directly or through another library (Qt PrintSupport brings Widgets too);
- a file includes project headers only from its own library or from the libraries its folder's targets link,
  directly or through others (target_link_libraries of src/**/CMakeLists.txt), so a lower layer never includes a
  higher one even where the headers would compile.

Prints every violation as "file:line: what" and exits 1 when there is one.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"

# Qt Widgets classes the code could reach for; a logic file including any of them is a screen in disguise.
WIDGETS = {
    "QtWidgets", "QWidget", "QDialog", "QMainWindow", "QApplication", "QAbstractButton", "QPushButton", "QToolButton",
    "QLabel", "QLineEdit", "QPlainTextEdit", "QTextEdit", "QComboBox", "QCheckBox", "QRadioButton", "QSpinBox",
    "QTableWidget", "QTableView", "QTreeWidget", "QListWidget", "QHeaderView", "QTabBar", "QTabWidget",
    "QStackedWidget", "QScrollArea", "QScrollBar", "QLayout", "QBoxLayout", "QHBoxLayout", "QVBoxLayout",
    "QGridLayout", "QFormLayout", "QMessageBox", "QFileDialog", "QProgressBar", "QSplitter", "QFrame", "QGroupBox",
    "QSizePolicy", "QStyle", "QStyleOption", "QGraphicsView", "QGraphicsScene", "QMenu", "QAction", "QShortcut",
}

target_re = re.compile(r"add_(?:library|executable)\(\s*(\w+)")
link_re = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_targets():
    """Targets by the folder that defines them, and each target's direct links."""
    by_folder, links = {}, {}
    for cmake in src.rglob("CMakeLists.txt"):
        text = cmake.read_text(encoding="utf-8")
        folder = cmake.parent.relative_to(src).as_posix()
        for name in target_re.findall(text):
            by_folder.setdefault(folder, set()).add(name)
        for name, rest in link_re.findall(text):
            links.setdefault(name, set()).update(
                word for word in re.split(r"\s+", rest) if word.startswith(("velmora_", "Qt6::")))
    return by_folder, links


def closure(targets, links):
    seen, stack = set(), list(targets)
    while stack:
        t = stack.pop()
        if t in seen:
            continue
        seen.add(t)
        stack.extend(links.get(t, ()))
    return seen


def owner(folder, by_folder):
    """The folder whose targets own a header or source: the nearest one up that defines a target."""
    parts = folder.split("/")
    while parts:
        key = "/".join(parts)
        if key in by_folder:
            return key
        parts.pop()
    return None


def main():
    by_folder, links = read_targets()
    problems = []
    for folder, targets in sorted(by_folder.items()):
        parts = folder.split("/")
        if "ui" in parts or parts[0] in ("ui", "app"):
            continue
        for target in sorted(targets):
            reached = closure({target}, links) & {"Qt6::Widgets", "Qt6::PrintSupport"}
            if reached:
                problems.append(f"src/{folder}/CMakeLists.txt: the logic library {target} links "
                                f"{', '.join(sorted(reached))}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        folder = rel.parent.as_posix()
        mine = owner(folder, by_folder)
        if mine is None:
            continue
        logic = "ui" not in rel.parts[:-1] and rel.parts[0] not in ("ui", "app")
        allowed = closure(by_folder[mine], links)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = include_re.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"src/{rel.as_posix()}:{number}"
            if kind == "<":
                base = name.split("/")[-1]
                if logic and (name.startswith("QtWidgets") or base in WIDGETS):
                    problems.append(f"{where}: a logic file includes the Qt Widgets header <{name}>")
                continue
            header = src / name
            if not header.exists():
                continue  # a generated header, or one beside the file
            theirs = owner(pathlib.PurePosixPath(name).parent.as_posix(), by_folder)
            if theirs is None or theirs == mine:
                continue
            if logic and "ui" in pathlib.PurePosixPath(name).parts[:-1]:
                problems.append(f"{where}: a logic file includes the screen header \"{name}\"")
                continue
            if not (by_folder[theirs] & allowed):
                problems.append(f"{where}: \"{name}\" belongs to {', '.join(sorted(by_folder[theirs]))}, "
                                f"which {', '.join(sorted(by_folder[mine]))} does not link")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s); docs/architecture.md says which library may use which.")
        return 1
    print("layering: every include follows the libraries' links; no logic file includes a screen or Qt Widgets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
