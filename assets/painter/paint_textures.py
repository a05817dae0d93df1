#!/usr/bin/env python3
"""Paints the dancer's three textures into assets/textures/ (deterministic)."""
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import clothes  # noqa: E402
import face  # noqa: E402
import hair  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "textures")


def main():
    os.makedirs(OUT, exist_ok=True)
    face.paint_face().save(os.path.join(OUT, "face.png"))
    clothes.paint_clothes().save(os.path.join(OUT, "clothes.png"))
    strands = hair.paint_hair()
    strands.save(os.path.join(OUT, "hair.png"))
    if "--preview" in sys.argv:
        hair.shaped_preview(strands).save("/tmp/hair_shaped.png")


if __name__ == "__main__":
    main()
