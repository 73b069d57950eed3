"""The real program's windows as a screen reader reads them through AT-SPI,
driven by the actions a screen reader offers: roles, names, modality, the
banner's text, the folder list. Natively on Wayland the protocol the program
sent is checked too: its app id, and which window each dialog is the child
of; with an X server there as well, the program takes the X server.

run-with-screen-reader.sh starts it: argv[1] is the program, argv[2] a
scratch folder of the run."""

import os
import re
import subprocess
import sys
import time
import unittest

import pyatspi

PROGRAM, WORK = os.path.abspath(sys.argv[1]), sys.argv[2]
DISPLAY = os.environ["SCREEN_READER_DISPLAY"]  # x11, wayland or both
WAYLAND = DISPLAY != "x11"
MAIN_TITLE = "ルヴァネラ-アップデーター(to Ver1.01)"
DIALOG_TITLE = "インストール先不明"
PICKER_TITLE = "ディレクトリの選択"
BANNER = [
    "『ルヴァネラ』をお買い求めいただき、まことありがとうございます。",
    "このたびは、不具合により、お客様各位にご迷惑をおかけいたしました",
    "ことを深くお詫び申し上げます。",
    "本プログラムは『ルヴァネラ』の不具合等を修正するものです。",
    "[アップデート開始] ボタンでアップデートを開始します。",
]


def wait_for(found, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            result = found()
        except Exception:  # the tree changes while it is read
            result = None
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("not found: " + what)


def states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def descendants(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield child
            yield from descendants(child)


def dump(accessible, depth=0):
    """The tree as the report shows it: role, name, description, states."""
    shown = sorted(states(accessible) & {"modal", "focusable", "showing"})
    print("  " * depth + f"{accessible.getRoleName()} {accessible.name!r}"
          + (f" description={accessible.description!r}" if accessible.description else "")
          + (f" [{','.join(shown)}]" if shown else ""))
    for index in range(accessible.childCount):
        dump(accessible.getChildAtIndex(index), depth + 1)


class Run:
    """One start of the program, with its own configuration and folders."""

    def __init__(self, name, record):
        self.home = os.path.join(WORK, name)
        self.game = os.path.join(self.home, "game")
        self.start = os.path.join(self.home, "start")
        os.makedirs(os.path.join(self.home, "config"))
        os.makedirs(os.path.join(self.start, "child"))
        os.makedirs(self.game)
        with open(os.path.join(self.game, "QX_DATA.QXA"), "w") as marker:
            marker.write("marker")
        if record:
            with open(os.path.join(self.home, "config", "Morvane.ini"), "w") as store:
                store.write(f"[LVNRA]\nGameDir={self.game}/\n")
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        self.log = os.path.join(self.home, "protocol.log")
        if WAYLAND:
            environment["WAYLAND_DEBUG"] = "client"
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([PROGRAM], cwd=self.start, env=environment, stderr=log)

    def application(self):
        def find():
            for application in pyatspi.Registry.getDesktop(0):
                if application is not None and application.get_process_id() == self.process.pid:
                    return application
            return None
        return wait_for(find, "the program on the accessibility bus")

    def window(self, role, name):
        """The window of that role and name once it is on the screen."""
        def find():
            for window in self.application():
                if window.getRoleName() == role and window.name == name and "showing" in states(window):
                    return window
            return None
        return wait_for(find, f"{role} {name!r}")

    def end(self):
        return self.process.wait(20)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def toplevels(self):
        """Each toplevel the program asked for, in order: its title, app id
        and the title of the toplevel it was made the child of."""
        created, current = [], {}
        with open(self.log, encoding="utf-8", errors="replace") as log:
            for line in log:
                if (made := re.search(r"-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)", line)):
                    current[made[1]] = {"title": None, "app_id": None, "parent": None}
                    created.append(current[made[1]])
                elif (call := re.search(r'-> xdg_toplevel@(\d+)\.set_(title|app_id)\("(.*)"\)', line)):
                    current[call[1]][call[2]] = call[3]
                elif (call := re.search(r"-> xdg_toplevel@(\d+)\.set_parent\((?:xdg_toplevel@(\d+)|nil)\)", line)):
                    current[call[1]]["parent"] = current[call[2]]["title"] if call[2] else None
        return created


def on_x_server(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True).stdout
    return f'"{title}"' in tree


def press(window, name):
    button = wait_for(lambda: next(b for b in descendants(window)
                                   if b.getRoleName() == "push button" and b.name == name), name)
    button.queryAction().doAction(0)


class ScreenReaderTest(unittest.TestCase):
    def run_program(self, name, record):
        run = Run(name, record)
        self.addCleanup(run.close)
        return run

    def test_first_run_dialog_and_folder_picker(self):
        run = self.run_program("first-run", record=False)
        dialog = run.window("dialog", DIALOG_TITLE)
        dump(dialog)
        self.assertIn("modal", states(dialog))
        press(dialog, "手動設定")
        picker = run.window("dialog", PICKER_TITLE)
        dump(picker)
        self.assertIn("modal", states(picker))
        folders = [child for child in descendants(picker) if child.getRoleName() == "tree"]
        self.assertEqual([tree.name for tree in folders], ["ディレクトリ"])
        listed = [cell.name for cell in descendants(folders[0]) if cell.getRoleName() == "table cell"]
        # The root, the folders down to the one open, and what it holds,
        # each by its own name.
        self.assertEqual(listed[0], "/")
        self.assertEqual(listed[-2:], ["start", "child"])
        self.assertEqual([name for name in listed if name != name.strip()], [])
        press(picker, "キャンセル")
        wait_for(lambda: "showing" not in states(picker), "the picker closed")
        press(dialog, "終了")
        self.assertEqual(run.end(), 0)
        if DISPLAY == "wayland":
            toplevels = run.toplevels()
            self.assertEqual({toplevel["app_id"] for toplevel in toplevels}, {"luvanela-updater"})
            parents = {toplevel["title"]: toplevel["parent"] for toplevel in toplevels}
            # The main window is not up yet: the dialog has no parent.
            self.assertEqual(parents[DIALOG_TITLE], None)
            self.assertEqual(parents[PICKER_TITLE], DIALOG_TITLE)

    def test_main_window_banner_and_completion_box(self):
        run = self.run_program("update", record=True)
        main = run.window("frame", MAIN_TITLE)
        dump(main)
        self.assertNotIn("modal", states(main))
        banner = [child for child in main if child.getRoleName() == "image"]
        self.assertEqual([(image.name, image.description) for image in banner],
                         [(BANNER[0], "\n".join(BANNER[1:]))])
        if DISPLAY == "both":
            self.assertTrue(on_x_server(MAIN_TITLE))
        press(main, "アップデート開始")
        box = run.window("alert", "情報")
        dump(box)
        self.assertIn("アップデート完了しました", [child.name for child in descendants(box)])
        press(box, "OK")
        self.assertEqual(run.end(), 0)
        self.assertTrue(os.path.exists(os.path.join(run.game, "luvanela2.exe")))
        if DISPLAY == "both":
            self.assertEqual(run.toplevels(), [])
        if DISPLAY == "wayland":
            toplevels = run.toplevels()
            self.assertEqual({toplevel["app_id"] for toplevel in toplevels}, {"luvanela-updater"})
            parents = {toplevel["title"]: toplevel["parent"] for toplevel in toplevels}
            self.assertEqual(parents["情報"], MAIN_TITLE)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
