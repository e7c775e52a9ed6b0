#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/main_module.h"
#include "engine/teach_lookup.h"

namespace kalimora {

// The texts of the cells' tool tips, in Japanese, built from the module's
// current state when the pointer rests on a cell (never during a refresh).
// Neuron, row and column numbers are 0-based here and shown 1-based.

// How many terms of a weighted sum a tool tip lists, the largest first.
inline constexpr std::size_t kExplainedTerms = 5;

std::string ExplainInput(const MainModule& module, int neuron);
// A hidden or output neuron: its weighted sum, the sigmoid of it and the
// largest terms, or why the terms would not add up to the sum any more.
std::string ExplainHidden(const MainModule& module, int neuron);
std::string ExplainOutput(const MainModule& module, int neuron);
std::string ExplainResult(const MainModule& module, int neuron);
std::string ExplainTeach(const MainModule& module, const TeachLookup& lookup, int neuron);

enum class WeightLink { InputHidden, HiddenOutput };
// before: the weight when the page was shown the time before, if it was.
std::string ExplainWeight(WeightLink link, int receiving, int sending, double value, std::optional<double> before);

// A cell of a data grid; file is the file's name, empty when unknown.
std::string ExplainDataCell(bool study, std::string_view file, int row, int column);

// For the header cells: what the cell colours mean.
std::string ColourLegend();

}  // namespace kalimora
