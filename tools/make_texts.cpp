// Turns the disk's texts (content/texts.txt) into the header the program
// is built with: the menu, the introduction and the eight text streams,
// each line ended by a zero and each list by the byte 255. The song notes
// ("{notes N}") come from the measured songs. Every line is checked
// against the font and the screen's width, and each text against the
// line counts the pages are laid out for.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/content/text_rules.h"

namespace {

// source_line keeps the source line number of the section's latest "{name}" header.
struct Section {
    std::string name;
    std::vector<std::string> lines;
    int source_line = 0;
};

// Returns false so callers can write "return Fail(...), 1": the comma operator makes 1 the exit
// status.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "make_texts: %s\n", message.c_str());
    return false;
}

// Dropping trailing spaces and carriage returns keeps CRLF line ends and stray padding out of the
// header and out of the width checks.
std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// "m:ss N channels" -> "[N Channels, m:ss mins]"
bool SongNote(const std::string& measured, std::string& note) {
    std::istringstream in(measured);
    std::string time, count, word;
    if (!(in >> time >> count >> word) || word != "channels") return false;
    note = "[" + count + " Channels, " + time + " mins]";
    return true;
}

// Writes sixteen bytes a row, each as its signed char value, so a byte above 127 such as the 255
// terminator appears as -1.
void EmitBytes(std::string& out, const std::string& name, const std::string& bytes) {
    out += "inline constexpr char " + name + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out += "\n    ";
        out += std::to_string(static_cast<int>(static_cast<signed char>(bytes[i]))) + ",";
    }
    out += "};\n";
}

// Each line is followed by a zero and the list is closed by 255, so an empty line becomes a lone
// zero; {"A", ""} gives 'A', 0, 0, 255.
std::string Stream(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += '\0';
    }
    s += static_cast<char>(0xFF);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_texts TEXTS SONG_NOTES OUT_HEADER\n");
        return 2;
    }
    std::vector<std::string> notes;
    {
        // One note a line in song order, exactly six; a file that cannot be opened reads as no
        // lines and fails the count.
        std::ifstream in(argv[2]);
        std::string line;
        while (std::getline(in, line)) {
            std::string note;
            if (!SongNote(line, note)) return Fail(std::string(argv[2]) + ": cannot read \"" + line + "\""), 1;
            notes.push_back(note);
        }
        if (notes.size() != 6) return Fail("six song notes expected"), 1;
    }
    std::map<std::string, Section> sections;
    {
        std::ifstream in(argv[1]);
        if (!in) return Fail(std::string("cannot read ") + argv[1]), 1;
        std::string line;
        Section* current = nullptr;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            line = TrimRight(line);
            if (line.rfind("##", 0) == 0) continue;  // a comment
            // A "{name}" line opens a section, or reopens an earlier one, whose lines then
            // continue and whose source_line moves; any braced line containing "notes" is treated
            // as text, not as a header.
            if (line.size() > 2 && line.front() == '{' && line.back() == '}' && line.find("notes") == std::string::npos) {
                const std::string name = line.substr(1, line.size() - 2);
                current = &sections[name];
                current->name = name;
                current->source_line = number;
                continue;
            }
            // Lines before the first section header are skipped.
            if (!current) continue;
            const auto at = line.find("{notes ");
            if (at != std::string::npos) {
                // Only the single digit after "{notes " is read, so "{notes 3}" inserts the third
                // song's note.
                const int song = line[at + 7] - '0';
                if (song < 1 || song > 6) return Fail("line " + std::to_string(number) + ": bad song number"), 1;
                line = line.substr(0, at) + notes[song - 1] + line.substr(line.find('}', at) + 1);
            }
            // An empty answer means the line passed; any message stops the run with the file name
            // and line number.
            const std::string why = content::CheckTextLine(line);
            if (!why.empty()) return Fail(std::string(argv[1]) + ":" + std::to_string(number) + ": " + why), 1;
            current->lines.push_back(line);
        }
    }
    // Trailing empty lines of a section are layout slack in the source.
    for (auto& [name, s] : sections)
        while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();

    // Reports a missing section but returns null instead of exiting, so the caller decides when to
    // stop.
    auto need = [&](const std::string& name) -> Section* {
        auto it = sections.find(name);
        if (it == sections.end()) {
            Fail("no section {" + name + "}");
            return nullptr;
        }
        return &it->second;
    };
    Section* header = need("menu header");
    if (Section* m = need("menu")) {
        for (auto& line : m->lines) {
            // Song lines ("1. " to "6. ") are padded with spaces to exactly 20 characters; other
            // menu lines keep their length.
            const bool song_line = line.size() >= 3 && line[0] >= '1' && line[0] <= '6' && line[1] == '.' && line[2] == ' ';
            if (song_line && line.size() > 20) return Fail("menu line \"" + line + "\" is longer than 20 characters"), 1;
            if (song_line) line.resize(20, ' ');
        }
    }
    Section* menu = need("menu");
    Section* title = need("intro title");
    Section* intro = need("intro");
    if (!header || !menu || !title || !intro) return 1;
    // These counts are taken after trailing empty lines were dropped.
    if (header->lines.size() != 1 || header->lines[0].size() != 48) return Fail("the menu header is one line of 48 characters"), 1;
    if (title->lines.size() != 1) return Fail("the introduction title is one line"), 1;
    if (intro->lines.size() != 16 || !intro->lines[5].empty() || !intro->lines[13].empty())
        return Fail("the introduction has 16 lines, the 6th and the 14th empty"), 1;

    std::string out = "// Generated by make_texts from content/texts.txt and the measured songs.\n#pragma once\n\n";
    EmitBytes(out, "kMenuHeaderText", header->lines[0] + std::string(1, '\0'));
    EmitBytes(out, "kMenuLinesStream", Stream(menu->lines));
    EmitBytes(out, "kIntroTitleText", title->lines[0] + std::string(1, '\0'));
    EmitBytes(out, "kIntroLinesStream", Stream(intro->lines));
    for (int page = 0; page < 8; ++page) {
        Section* s = need("page " + std::to_string(page));
        if (!s) return 1;
        const std::size_t n = s->lines.size();
        // Page 0 must have exactly 69 lines, page 7 exactly 54, and pages 1 to 6 between 28 and
        // 36.
        const bool fits = page == 0 ? n == 69 : page == 7 ? n == 54 : n >= 28 && n <= 36;
        if (!fits) return Fail("text " + std::to_string(page) + " has " + std::to_string(n) + " lines"), 1;
        EmitBytes(out, "kPageStream" + std::to_string(page), Stream(s->lines));
    }
    // The header is opened only after every check has passed, so a failed check never writes a
    // partial file.
    std::ofstream o(argv[3]);
    o << out;
    return o ? 0 : 1;
}
