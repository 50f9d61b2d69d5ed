// Degrees to radians, as the show turns them.
#pragma once

// The show multiplies degrees by 0.0174, not by pi/180 (0.0174533), wherever it turns them
// into radians: the flyer's bob, the blend table's weights and the particles' directions all
// depend on this value, so it is kept.
constexpr double kRadiansPerDegree = 0.0174;
