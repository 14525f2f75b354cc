"""The import's checkpoints against crashes and failed writes: the real
import (IMPORT_TOOL) of 700 rows commits after lines 300 and 600 and at its
close. It is ended as a crash would end it, or has a file call fail, at
calls all through those commits; every time the library is the one the
last completed checkpoint wrote, and the system's storage (IMPORT_TOOL
list) and an independent reader (olefile) read it alike. An import then
runs on from what was left."""
import os
import shutil
import tempfile
import unittest

import olefile

import orvrig

ROWS = 700


def olefile_listing(path):
    """The lines IMPORT_TOOL list writes for a file, as olefile reads it."""
    lines = []
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir(streams=True, storages=True):
            name = '/'.join(entry)
            if ole.get_type(entry) == olefile.STGTY_STORAGE:
                lines.append(name)
            else:
                lines.append(name + ' ' + ole.openstream(entry).read().hex())
    return sorted(lines)


def undated(lines):
    """The same lines with each label's dates of saving left out (a run may
    pass midnight)."""
    out = []
    for line in lines:
        if line.startswith('Labels/') and line.split(' ')[0].endswith('/Info'):
            name, data = line.split(' ', 1)
            line = name + ' ' + data[:2 * 492] + data[2 * 500:]
        out.append(line)
    return out


def labels(lines):
    return sum(1 for line in lines if line.startswith('Labels/') and line.count('/') == 1)


class Checkpoints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix='import-check-')
        cls.empty = os.path.join(cls.dir, 'empty.ovl')
        ran = orvrig.run('IMPORT_TOOL.EXE', 'new', cls.empty)
        assert ran.rc == 0, ran
        # A run to its end: its calls, where its commits end, and the
        # library after each commit.
        cls.clean, ran = cls.run_import('clean')
        assert ran.rc == 0, ran
        log = [line.split() for line in open(cls.clean + '.log').read().splitlines()]
        # The one box of a run to its end: how many labels went (2132).
        assert ['done'] in log and [l for l in log if l[0] == 'box'] == [['box', '2132']], log[-5:]
        cls.writes = [int(l[1]) for l in log if l[0] == 'call' and l[2] == 'write']
        header = [int(l[1]) for l in log if l[0] == 'call' and l[2:] == ['write', '0', '512']]
        cls.header_write = header
        cls.header_flush = [n + 1 for n in header]
        cls.last_call = max(int(l[1]) for l in log if l[0] == 'call')
        cls.committed = [olefile_listing(cls.empty)] + [olefile_listing('%s.%d' % (cls.clean, k))
                                                          for k in (1, 2, 3)]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def run_import(cls, tag, *fault, rows=ROWS, start=None):
        path = os.path.join(cls.dir, tag + '.ovl')
        shutil.copyfile(start or cls.empty, path)
        ran = orvrig.run('IMPORT_TOOL.EXE', 'import', path, rows, path + '.log', *fault)
        return path, ran

    def system_listings(self, paths):
        out = os.path.join(self.dir, 'list-%d.txt' % len(os.listdir(self.dir)))
        ran = orvrig.run('IMPORT_TOOL.EXE', 'list', out, *paths)
        self.assertEqual(ran.rc, 0, ran)
        listings, current = {}, None
        for line in open(out, encoding='utf-8').read().splitlines():
            if line.startswith('file '):
                current = listings.setdefault(len(listings), [])
            else:
                current.append(line)
        return [listings[i] for i in range(len(paths))]

    def test_every_checkpoint_reads_alike(self):
        self.assertEqual(len(self.header_write), 3)
        self.assertEqual([labels(c) for c in self.committed], [0, 299, 599, 700])
        paths = [self.empty] + ['%s.%d' % (self.clean, k) for k in (1, 2, 3)]
        self.assertEqual(self.system_listings(paths), self.committed)

    def test_a_crash_leaves_the_last_checkpoint(self):
        # The process ends before the call: once the header is written the
        # checkpoint stands, flushed or not.
        w, hw, hf = self.writes, self.header_write, self.header_flush
        middle = [n for n in w if hf[0] < n < hw[1]]
        stops = [1, middle[len(middle) // 2], hw[1], hf[1], hf[1] + 1, self.last_call]
        self.check_faults('stop', stops, lambda k: sum(1 for n in hw if n < k), exit_code=9)

    def test_a_failed_call_leaves_the_last_checkpoint(self):
        # A failed flush of the header puts the last header back.
        w, hw, hf = self.writes, self.header_write, self.header_flush
        early = [n for n in w if n < hw[0]]
        self.check_faults('fail', [early[len(early) // 2], hw[1], hf[1], self.last_call],
                          lambda k: sum(1 for n in hf if n < k), exit_code=0)

    def check_faults(self, mode, points, expected, exit_code):
        runs = orvrig.each(lambda k: (k,) + self.run_import('%s-%d' % (mode, k), mode, k), points)
        listings = self.system_listings([path for _, path, _ in runs])
        for (k, path, ran), system in zip(runs, listings):
            with self.subTest(mode=mode, call=k):
                self.assertEqual(ran.rc, exit_code, ran)
                ours = olefile_listing(path)
                self.assertEqual(system, ours, 'the two readers differ')
                want = self.committed[expected(k)]
                self.assertEqual(labels(ours), labels(want))
                self.assertTrue(undated(ours) == undated(want), 'not the last checkpoint')
                boxes = [line for line in open(path + '.log').read().splitlines() if line.startswith('box')]
                if mode == 'fail':
                    # The write's message; a checkpoint's failure also stops
                    # the run, the closing commit's ends it anyway.
                    stopped = expected(k) < len(self.header_write) - 1
                    self.assertEqual(boxes, ['box 107', 'box 308'] if stopped else ['box 107'])

    def test_an_import_goes_on_after_a_crash(self):
        hw = self.header_write
        crashed, ran = self.run_import('crashed', 'stop', hw[1])
        self.assertEqual(ran.rc, 9, ran)
        again, ran = self.run_import('again', rows=100, start=crashed)
        self.assertEqual(ran.rc, 0, ran)
        self.assertEqual(['box 2132'], [line for line in open(again + '.log').read().splitlines()
                                         if line.startswith('box')])
        ours = olefile_listing(again)
        self.assertEqual(self.system_listings([again]), [ours])
        self.assertEqual(labels(ours), 299 + 100)


if __name__ == '__main__':
    orvrig.main()
