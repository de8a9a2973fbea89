// The player's account of what it could not load: one line per problem on
// stderr, "cameo: FILE: what".
#pragma once

#include "content/load_problem.h"

#include <string>

// Prints one line for problem of the file at path.
void ReportLoadProblem(const std::string& path, const LoadProblem& problem);
// Prints one line per recorded problem, leaving out a stop the user asked
// for; returns how many were printed.
int ReportLoadProblems(const std::string& path, const CLoadProblems& problems);
