#!/usr/bin/python3
"""Host check of the core's compound-file helpers: a file written under Wine
is read with olefile (names, kinds, sizes, bytes); a stream olefile rewrites
in place is read back by the program."""
import os
import tempfile
import unittest

import olefile

import orvrig


def run(*args):
    return orvrig.tool("orvcore_storage_tool.exe", *args)


def pattern(n, seed):
    return bytes((((i * 31 + seed) ^ (i >> 8)) & 0xFF) for i in range(n))


EXPECTED = {
    "Version": b"ORVL\x01\x00\x00\x00",
    "Labels/00001 A B": pattern(100, 1),
    "Labels/\u00dcber gro\u00df": pattern(5000, 2),
    "Labels/Empty": b"",
}


class CompoundFile(unittest.TestCase):
    def test_written_file_reads_back_both_ways(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "core.ovl")
            run("write", path)
            self.assertTrue(olefile.isOleFile(path), "not a compound file")
            with olefile.OleFileIO(path) as ole:
                streams = {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
                storages = ["/".join(p) for p in ole.listdir(streams=False, storages=True)]
                self.assertEqual(["Labels"], storages)
                self.assertEqual(set(EXPECTED), set(streams))
                for name, data in EXPECTED.items():
                    self.assertEqual(data, streams[name], "bytes of %s" % name)
                    self.assertEqual(len(data), ole.get_size(name), "size of %s" % name)

            # olefile rewrites one stream in place (same size); the program reads it.
            new = bytes(reversed(pattern(5000, 2)))
            with olefile.OleFileIO(path, write_mode=True) as ole:
                ole.write_stream("Labels/\u00dcber gro\u00df", new)
            lines = [ln.split("\t") for ln in run("dump", path).splitlines()]
        dumped = {p: bytes.fromhex(h) for p, n, h in lines}
        sizes = {p: int(n) for p, n, h in lines}
        want = dict(EXPECTED)
        want["Labels/\u00dcber gro\u00df"] = new
        self.assertEqual(want, dumped, "the program reads what olefile wrote")
        self.assertTrue(all(sizes[p] == len(d) for p, d in dumped.items()), "sizes in the dump")


if __name__ == "__main__":
    orvrig.main()
