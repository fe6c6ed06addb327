/*
 * Stores one line's key=value settings and hands them out as numbers or words, recording which
 * keys were read. It keeps the first bad number so the caller can reject the line once the recipe
 * has read everything.
 */
#include "tools/instruments/params.h"

#include <cmath>
#include <cstdlib>

namespace instruments {

bool Params::Add(const std::string& key_value) {
    const auto eq = key_value.find('=');
    // Splits at the first '='. The key must be nonempty, but the value may be empty; emplace fails
    // on a repeated key.
    if (eq == std::string::npos || eq == 0) return false;
    return values_.emplace(key_value.substr(0, eq), key_value.substr(eq + 1)).second;
}

double Params::Number(const std::string& key, double fallback) {
    used_.insert(key);
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    // The whole text must parse to a finite value: "2.5" passes, while "2.5x", "" and "inf" record
    // the first such key=value and return the fallback.
    if (it->second.empty() || *end != '\0' || !std::isfinite(v)) {
        if (!bad_value_) bad_value_ = key + "=" + it->second;
        return fallback;
    }
    return v;
}

double Params::Number(const std::string& key, double fallback, double lo, double hi) {
    const double v = Number(key, fallback);
    if (v < lo || v > hi) {
        // to_string is cut two places after the point, so 4000 shows as "4000.00"; the fallback is
        // returned.
        if (!bad_value_) bad_value_ = key + "=" + values_[key] + " (allowed " + std::to_string(lo).substr(0, std::to_string(lo).find('.') + 3) + ".." +
                                      std::to_string(hi).substr(0, std::to_string(hi).find('.') + 3) + ")";
        return fallback;
    }
    return v;
}

std::string Params::Word(const std::string& key, const std::string& fallback) {
    used_.insert(key);
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

std::optional<std::string> Params::UnusedKey() const {
    // Map order, so the alphabetically first unread key.
    for (const auto& [key, value] : values_)
        if (!used_.count(key)) return key;
    return std::nullopt;
}

}  // namespace instruments
