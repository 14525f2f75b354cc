"""The canvas with a tracked frame, as the window test saved it from the
screen, against the reference image kept beside this script.

The picture holds only GDI fills, lines and inverted squares (no text, no
smoothing), so on the rig it is pixel-exact. The tolerance, at most 0.25 %
of the pixels differing, absorbs what another Wine may place differently:
the phase of the dotted frame pen and the origin of the hatch brush. It is
far below what a missing handle, a missing frame or a shifted label would
change, and the handles themselves must match exactly."""
import os
import sys
import unittest

from PIL import Image

import orvrig

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, 'reference', 'canvas-handles.png')


class CanvasImage(unittest.TestCase):
    def test_tracked_frame_matches_the_reference(self):
        shot_path = os.path.join(orvrig.BIN, 'canvas_handles.bmp')
        self.assertTrue(os.path.exists(shot_path), 'the window test saved no canvas')
        shot = Image.open(shot_path).convert('RGB')
        ref = Image.open(REFERENCE).convert('RGB')
        self.assertEqual(ref.size, shot.size, 'the canvas has another size than the reference')
        w, h = shot.size
        a, b = shot.load(), ref.load()
        differ = [(x, y) for y in range(h) for x in range(w)
                  if max(abs(p - q) for p, q in zip(a[x, y], b[x, y])) > 16]
        self.assertLessEqual(len(differ), w * h // 400,
                             '%d pixels differ, first at %s' % (len(differ), differ[:5]))
        with open(os.path.join(orvrig.BIN, 'canvas_handles.txt')) as f:
            boxes = [tuple(map(int, line.split())) for line in f if line.strip()]
        self.assertEqual(8, len(boxes))
        for x0, y0, x1, y1 in boxes:
            inside = [(x, y) for (x, y) in differ if x0 <= x < x1 and y0 <= y < y1]
            self.assertFalse(inside, 'handle at %d,%d differs from the reference' % (x0, y0))
            dark = sum(1 for y in range(y0, y1) for x in range(x0, x1) if sum(a[x, y]) < 100)
            self.assertGreaterEqual(dark * 2, (x1 - x0) * (y1 - y0), 'handle at %d,%d is not drawn' % (x0, y0))


if __name__ == '__main__':
    orvrig.main()
