#pragma once

#include <array>

namespace parlavox {

// One entry of the page menu: the option page it shows and its language text.
struct PageMenuEntry
{
    int page;
    int text;
};

// The page menu in its order; page 7 does not exist and page 15, the contact
// editor, is opened from its list only.
inline constexpr std::array<PageMenuEntry, 14> kPageMenu = {{
    {0, 3},
    {1, 4},
    {2, 5},
    {3, 115},
    {4, 154},
    {5, 42},
    {6, 120},
    {8, 7},
    {9, 153},
    {10, 142},
    {11, 146},
    {12, 151},
    {13, 43},
    {14, 6},
}};

} // namespace parlavox
