/*
 * Defines the version text as one constant shared by its includers.
 */
#pragma once

inline constexpr const char kCameoVersion[] = "0.1.0";
