// What `arx` gives for an experiment, computed with the analysis library as the tool computes it and
// written as its text output writes the figures. In a source file of its own: the analysis's headers and
// the viewer's do not meet in one file.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

struct TArxFigures {
    std::vector<QStringList> quantities; // unit, min, at, max, at, mean, rms, std
    QStringList segments; // per line: label, from, to, rows, duration[, unit, min, max, mean, rms, std]
    long long rows = 0;
};

// `arx stats ROOT 1 --channel slot --from from --to to`, and its --segments.
TArxFigures ArxStats(const std::string& root, int slot, double from, double to);
