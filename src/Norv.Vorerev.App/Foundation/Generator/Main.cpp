// norv_language_table_generator <LanguageTable.json> <output folder>
// Writes include/Norv/Vorerev/App/AppSettingsTextProperties.h and LanguageTableData.cpp below
// the output folder; a file whose text is unchanged is left alone so nothing rebuilds for it.
#include "LanguageTableSource.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// Reads the whole file into text; false means it could not be opened or the stream went bad, and
// WriteIfChanged takes that as nothing to compare with.
bool ReadFile(const std::filesystem::path& path, std::string& text) {
    // Binary mode keeps the bytes as stored, so the comparison with newly made text is not upset
    // by line-ending translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
    std::string old;
    if (ReadFile(path, old) && old == text) {
        return true;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error, such as a full disk, still shows in the
    // state tested next.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    using namespace Norv::Vorerev::App::Generator;
    // The program name counts too, so two arguments make argc 3. Wrong usage exits with 2, a
    // failed run with 1.
    if (argc != 3) {
        std::cerr << "usage: norv_language_table_generator <LanguageTable.json> <output folder>\n";
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path output = argv[2];
    std::string json;
    if (!ReadFile(source, json)) {
        std::cerr << source.string() << ": error: cannot read the file\n";
        return 1;
    }
    try {
        // The table is read and checked before either output is touched, so a refused table leaves
        // the earlier files as they were.
        const auto entries = ReadLanguageTable(json);
        const auto header = output / "include" / "Norv" / "Vorerev" / "App" / "AppSettingsTextProperties.h";
        const auto data = output / "LanguageTableData.cpp";
        // The header goes first; if it cannot be written, the || skips the data file.
        if (!WriteIfChanged(header, EmitTextPropertiesHeader(entries)) ||
            !WriteIfChanged(data, EmitTableData(entries))) {
            std::cerr << output.string() << ": error: cannot write the generated files\n";
            return 1;
        }
    } catch (const LanguageTableError& error) {
        std::cerr << source.string() << ": error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
