#pragma once
// Form lengths are given in twips; 15 twips make a pixel. A length that is
// no whole number of pixels is cut down to one.

namespace widgets {

inline constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / kTwipsPerPixel;
}

}  // namespace widgets
