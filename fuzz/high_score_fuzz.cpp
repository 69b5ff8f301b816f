// The high-score read and update over arbitrary file bytes: no crash, the file never shorter.
#include "core/game/game_state.h"
#include "fuzz_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder of its own, removed when the fuzzer ends its run (a finding's exit keeps it).
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("numbers-fuzz-" + std::to_string(::getpid()));
        Folder() {
            std::filesystem::create_directories(path);
            std::filesystem::current_path(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::current_path(path.parent_path(), ignored);
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    fuzz::reset();
    if (size < 2) return 0;
    // First two bytes: the final scores; the rest is the file.
    std::ofstream("numhisco.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));
    GameState g;
    g.player_score = float(data[0]) + 100;
    g.cpu_score = float(data[1]) + 100;
    if (g.player_score == g.cpu_score) g.cpu_score -= 1;
    if (g.player_score >= g.cpu_score)
        finish_won_game(g);
    else
        finish_lost_game(g);
    if (std::filesystem::file_size("numhisco.dat") < size - 2) fuzz::finding("the file became shorter");
    if (row_text(visible_screen, 1) != "High Scores") fuzz::finding("no table shown");
    return 0;
}
