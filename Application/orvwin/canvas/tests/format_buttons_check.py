"""The format buttons as the library file holds them: the designer's table
written by format_buttons_tool.exe is read back here with olefile, an
independent compound-file reader, as the 756-byte "TBFormats" stream (seven
entries of a 32-bit icon number and 52 UTF-16 code units of name). Deleting
a format empties every button that holds it, whatever the letter case."""
import os
import shutil
import struct
import sys
import tempfile
import unittest

import olefile

import orvrig


def tool(*args):
    return orvrig.tool("format_buttons_tool.exe", *args)


def entries(path):
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("TBFormats").read()
    assert len(data) == 756, len(data)
    result = []
    for i in range(7):
        raw = data[108 * i:108 * (i + 1)]
        icon = struct.unpack_from("<I", raw, 0)[0]
        units = raw[4:]
        name = units.decode("utf-16-le").split("\0", 1)[0]
        # After the name's terminator every unit is zero.
        tail = units[2 * len(name):]
        result.append((icon, name, tail == b"\0" * len(tail)))
    return result


class FormatButtons(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="formatbuttons", dir=os.path.join(orvrig.BIN, ".."))
        self.path = os.path.join(self.dir, "buttons.ovl")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_new_library_has_seven_empty_buttons(self):
        tool(self.path, "create")
        self.assertEqual([(0, "", True)] * 7, entries(self.path))

    def test_buttons_are_stored_and_a_deleted_format_leaves_every_button(self):
        tool(self.path, "create")
        tool(self.path, "put", 0, "Shipping", 3)
        tool(self.path, "put", 3, "SHIPPING", 5)
        tool(self.path, "put", 5, "Return", "0x00010009")
        long_name = "N" * 60
        tool(self.path, "put", 6, long_name, 7)
        got = entries(self.path)
        self.assertEqual((3, "Shipping", True), got[0])
        self.assertEqual((5, "SHIPPING", True), got[3])
        self.assertEqual((0x00010009, "Return", True), got[5])
        self.assertEqual((7, "N" * 51, True), got[6])  # cut, terminated
        for i in (1, 2, 4):
            self.assertEqual((0, "", True), got[i])

        out = tool(self.path, "forget", "shipping")
        got = entries(self.path)
        self.assertEqual((0, "", True), got[0])
        self.assertEqual((0, "", True), got[3])
        self.assertEqual((0x00010009, "Return", True), got[5])
        self.assertEqual((7, "N" * 51, True), got[6])
        self.assertIn("5 65545 Return", out)

    def test_a_format_on_no_button_changes_nothing(self):
        tool(self.path, "create")
        tool(self.path, "put", 2, "Return", 9)
        before = entries(self.path)
        tool(self.path, "forget", "Shipping")
        self.assertEqual(before, entries(self.path))


if __name__ == "__main__":
    orvrig.main()
