#!/usr/bin/python3
"""Reads the running window as a screen reader does, over the desktop
accessibility bus: the names of its grids, boxes and buttons, the status bar
and its text, the text of grid cells with their explanations (their descriptions), the
columns the tables report, and the announcement of a new status
text after a button is pressed. Ends the program through its File menu.

usage: atspi_check.py PID  (the program must already be starting)
Exits 0 when everything holds, 1 with a list of what did not.
"""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "Kalimora"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def find_app(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            # The window must be there too, not only the application object.
            if app is not None and app.name == APP_NAME and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def walk(obj, found):
    """Collects (role, name, object) below obj, without going into tables:
    their cells are read through the table interface."""
    role = obj.getRoleName()
    found.append((role, obj.name, obj))
    if obj.getRole() == pyatspi.ROLE_TABLE:
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, found)


def named(found, role, name):
    return [o for r, n, o in found if r == role and n == name]


def one(found, role, name):
    objects = named(found, role, name)
    check(len(objects) == 1, f"expected one {role} named {name!r}, found {len(objects)}")
    return objects[0] if objects else None


def is_japanese(text):
    return any(ord(c) >= 0x3000 for c in text)


def press(obj):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle"):
            return action.doAction(i)
    return action.doAction(0)


def cell(table, row, col):
    return table.queryTable().getAccessibleAt(row, col).name


def collect_status_announcements(trigger, expected, timeout=10.0):
    """Presses a button, then listens until the expected status texts were
    announced, or for the whole time when none are given. Returns the
    texts announced."""
    heard = []

    def on_name_changed(event):
        source = event.source
        parent = source.parent if source is not None else None
        if parent is not None and parent.getRole() == pyatspi.ROLE_STATUS_BAR:
            # The event names the object whose name changed; a reader reads
            # the name when the event arrives, as done here.
            heard.append(source.name)
            if expected and all(text in heard for text in expected):
                pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
    GLib.timeout_add(300, lambda: (trigger(), False)[1])
    GLib.timeout_add(int(timeout * 1000), lambda: (pyatspi.Registry.stop(), False)[1])
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_name_changed, "object:property-change:accessible-name")
    return heard


def main():
    pid = int(sys.argv[1])
    app = find_app(30)
    if app is None:
        print(f"{APP_NAME} never showed on the accessibility bus")
        return 1
    found = []
    walk(app, found)

    # Grids, named after their frames.
    grids = {
        "入力層", "中間層", "出力層", "結果(閾値処理後)", "教師信号",
        "入力層-中間層の重み行列", "中間層-出力層の重み行列", "学習データ", "教師信号データ",
    }
    tables = {n for r, n, o in found if r == "table"}
    check(tables == grids, f"tables {sorted(tables)}, expected {sorted(grids)}")

    # Boxes, named after their captions.
    boxes = {"入力層のニューロン数", "中間層のニューロン数", "出力層のニューロン数", "閾値",
             "自動学習ループ回数", "重み更新計算の係数"}
    texts = {n for r, n, o in found if r == "text"}
    check(texts == boxes, f"text boxes {sorted(texts)}, expected {sorted(boxes)}")
    input_count = one(found, "text", "入力層のニューロン数")

    # Buttons, toolbar and settings page.
    for name in ("学習データを開く", "教師信号データを開く", "重み行列をリセット", "順方向に計算", "逆方向に計算",
                 "自動学習を開始", "設定を保存する"):
        one(found, "push button", name)
    for role, name, obj in found:
        if role in ("push button", "check box", "table", "text", "status bar", "tool bar", "page tab"):
            check(is_japanese(name), f"{role} named {name!r}")

    # The status bar and its text.
    status = one(found, "status bar", "ステータスバー")
    if status is not None:
        line = status.getChildAtIndex(0)
        check(line is not None and line.name.startswith("学習データファイルを読み込むには"),
              f"status text read as {line.name if line else None!r}")

    # Cells expose their text, headers included.
    input_grid = one(found, "table", "入力層")
    if input_grid is not None:
        table = input_grid.queryTable()
        check(table.nRows == 4, f"the input grid has {table.nRows} rows on the bus")
        check(cell(input_grid, 0, 0) == "0.0000000", f"input cell 1 reads {cell(input_grid, 0, 0)!r}")
        check(table.getColumnHeader(0).name == "活性値", f"input column header {table.getColumnHeader(0).name!r}")
        check(table.getRowHeader(3).name == "4", f"input row header 4 reads {table.getRowHeader(3).name!r}")
        # One value column is shown, and one is reported.
        check(table.nColumns == 1, f"the input grid reports {table.nColumns} columns")
        # A cell's explanation (its tool tip) is its description.
        described = table.getAccessibleAt(1, 0).description
        check(described.startswith("入力層のニューロン 2\n値 0.0000000"),
              f"input cell 2 is described as {described!r}")
        legend = table.getColumnHeader(0).description
        check(legend.startswith("セルの色は値を表します。"), f"the input column header is described as {legend!r}")
    weights = one(found, "table", "入力層-中間層の重み行列")
    if weights is not None:
        table = weights.queryTable()
        check(table.nRows == 8 and table.nColumns == 4,
              f"the input-hidden weights report {table.nRows} x {table.nColumns} cells")
        described = table.getAccessibleAt(7, 3).description
        check(described.startswith("入力層のニューロン 4 から中間層のニューロン 8 への重み\n値 "),
              f"weight 8,4 is described as {described!r}")
    if input_count is not None:
        value = input_count.queryText().getText(0, -1)
        check(value == "4", f"the input count box reads {value!r}")

    # Pressing a button is announced in the status line, and the refilled
    # grid reads anew: all inputs 0 give 0.5 on every hidden neuron.
    hidden_grid = one(found, "table", "中間層")
    before = cell(hidden_grid, 0, 0) if hidden_grid else None
    forward = one(found, "push button", "順方向に計算")
    if forward is not None:
        heard = collect_status_announcements(lambda: press(forward), ["計算を終了しました。"])
        check("計算を終了しました。" in heard, f"the forward command was announced as {heard!r}")
        if hidden_grid is not None:
            after = cell(hidden_grid, 0, 0)
            check(before == "0.0000000" and after == "0.5000000",
                  f"hidden cell 1 read {before!r} before and {after!r} after the forward command")
    # The reset command sets its own text and, going to the weight page,
    # that page's: the reader is told of both changes and reads the last.
    reset = one(found, "push button", "重み行列をリセット")
    if reset is not None:
        heard = collect_status_announcements(lambda: press(reset), [], timeout=3.0)
        check(len(heard) >= 1 and heard[-1] == "重み行列を表示しています。",
              f"the reset command was announced as {heard!r}")

    # End the program as a user would, through File > End.
    end = one(found, "menu item", "終了(X)")
    if end is not None:
        press(end)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and os.path.exists(f"/proc/{pid}"):
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().split(")")[-1].split()[0] == "Z":
                    break
            time.sleep(0.1)

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(found)} accessible objects read, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
