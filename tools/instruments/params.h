#pragma once
// The key=value settings of one instrument line. Every key a recipe reads is
// marked, so a key that no recipe knows can be reported as a misspelling.
#include <map>
#include <optional>
#include <set>
#include <string>

namespace instruments {

class Params {
public:
    // Adds "key=value"; false when the text has no '=' or the key repeats.
    bool Add(const std::string& key_value);

    double Number(const std::string& key, double fallback);
    // A number that must lie in lo..hi (lengths, counts: what sizes the sample).
    double Number(const std::string& key, double fallback, double lo, double hi);
    std::string Word(const std::string& key, const std::string& fallback);
    bool Has(const std::string& key) const { return values_.count(key) != 0; }

    // The first key that was given but never read, if any.
    std::optional<std::string> UnusedKey() const;
    // The first number that did not parse, if any ("key=value").
    const std::optional<std::string>& BadValue() const { return bad_value_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> used_;
    std::optional<std::string> bad_value_;
};

}  // namespace instruments
