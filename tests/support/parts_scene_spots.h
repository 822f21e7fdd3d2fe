#pragma once
// Places of the simulator's parts scene and their heights as the scene is
// described, independent of how the simulator computes it: tests check what
// the interface, the exports and the program make of the scene against them.

namespace mirevo::test {

// A place on the scene: its camera column and row (the batch's frame), and
// its height in micrometres above the sensor's zero (0: the laser line is
// shaded there, no peak).
struct PartsSceneSpot {
    const char* what;
    int column;
    int row;
    int micrometres;
};

inline constexpr PartsSceneSpot kPartsSceneSpots[] = {
    {"belt before the part", 1000, 50, 6000},
    {"belt beside the part", 100, 500, 6000},
    {"belt after the part", 1000, 950, 6000},
    {"plate ahead of the features", 1000, 120, 10000},
    {"plate between cylinder and blocks", 1150, 500, 10000},
    {"plate between two blocks", 1400, 375, 10000},
    {"ramp foot", 450, 150, 10000},
    {"ramp", 450, 350, 15000},
    {"ramp", 300, 550, 20000},
    {"ramp", 600, 750, 25000},
    {"cylinder top", 896, 200, 18000},
    {"cylinder top", 896, 800, 18000},
    {"first block", 1400, 200, 14000},
    {"second block", 1500, 500, 20000},
    {"third block", 1300, 700, 26000},
    {"shade of the third block", 1731, 700, 0},
};

}  // namespace mirevo::test
