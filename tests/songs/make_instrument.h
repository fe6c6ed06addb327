#pragma once
// Makes an instrument from a recipe and its settings, as a score's
// instrument line would, for the instrument maker's tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/instruments/instrument_maker.h"

namespace instrument_test {

inline std::optional<instruments::MadeInstrument> Make(const std::string& recipe, const std::vector<std::string>& settings,
                                                       std::string* error = nullptr) {
    instruments::Params p;
    for (const auto& s : settings) EXPECT_TRUE(p.Add(s)) << s;
    std::string e;
    auto made = instruments::MakeInstrument(recipe, p, "test", e);
    if (error) *error = e;
    return made;
}

}  // namespace instrument_test
