#pragma once

#include <array>
#include <string_view>

// The skin names of the 23 gradient styles, in the order of their numbers.
struct TCvGradientStyleNames {
    static constexpr std::array<std::string_view, 23> kNames = {
        "RadialC",    "RadialT",    "RadialB",    "RadialL",    "RadialR",    "RadialTL",
        "RadialTR",   "RadialBL",   "RadialBR",   "LinearH",    "LinearV",    "ReflectedH",
        "ReflectedV", "DiagonalLF", "DiagonalLB", "DiagonalRF", "DiagonalRB", "ArrowL",
        "ArrowR",     "ArrowU",     "ArrowD",     "Diamond",    "Butterfly"};

    // Number of the named style, or the fallback for any other text.
    static int Find(std::string_view name, int fallback);
};
