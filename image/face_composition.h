// The face picture the player draws: the model's foreground as BGRA with its
// alpha taken from the mask, and the composition of that face over a
// background into the player's 24-bit canvas.
#pragma once

#include "image/zq_image.h"

// Makes pFace a format-0 copy of pForeground. Alpha byte of face pixel i
// (pixels counted row by row) is the first byte of mask pixel i; face pixels
// past the mask's last pixel get 0. Without a mask the alpha is 0 when the
// foreground was not format 0 and is kept when it was. False, with pFace
// untouched, when the foreground has no pixels; false, with pFace freed,
// when the foreground cannot be converted to format 0.
bool ComposeFacePicture(const _ZQImage* pForeground, const _ZQImage* pMask, _ZQImage* pFace);

// Fills the format-1 canvas with the background (format 0 or 1, stretched to
// the canvas; black when absent) and blends the format-0 face over it by its
// alpha (stretched likewise; skipped when absent). False when the canvas is
// not a usable format-1 picture.
bool ComposeCanvas(const _ZQImage* pFace, const _ZQImage* pBackground, _ZQImage* pCanvas);

// Puts a premultiplied BGRA frame on the format-1 canvas: its colour bytes
// are the frame over black. A canvas of the frame's size takes them row by
// row without any table; another size is stretched as ComposeCanvas does.
bool FrameToCanvas(const _ZQImage* pFrame, _ZQImage* pCanvas);
