/*
 * Opens files under caller-chosen numbers and moves bytes between memory and 1-based positions in
 * them. A number leads through a table to a slot, which holds the system's handle and the access
 * it granted. Reads and writes share one check of number, access and position, then loop until the
 * span is done. Failures are raised as numbered errors, and while one is pending the calls to
 * open, read, write and close one file return at once.
 */
#include "core/console/binary_file.h"

#include "core/runtime/errors.h"
#include "core/runtime/host_state.h"
#include "core/seam/system.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The defaults describe a closed slot: no access and no handle. Closing a file puts its slot back
// to them.
struct OpenFile {
    bool readable = false;
    bool writable = false;
    int handle = -1;
};

// Every open file, reached by its number. Program thread only (and the shutdown, once the
// program thread has parked).
struct FileTable {
    std::vector<std::int32_t> number_to_slot; // index n - 1: slot of file n, or -1
    std::vector<OpenFile> slots;
    // Slots given back by a close or a failed open; they are reused before the slot list grows.
    std::vector<std::int32_t> free_slots;
};
static FileTable files;

// Needs n of at least 1, since it indexes n - 1. Even a lookup grows the table: asking for file 20
// in an empty one adds 20 entries of -1. The reference holds only until the next growth.
static std::int32_t& table_entry(std::int32_t n) {
    if (std::size_t(n) > files.number_to_slot.size()) files.number_to_slot.resize(std::size_t(n), -1);
    return files.number_to_slot[std::size_t(n - 1)];
}

// Refusals share one number, so opening a directory (EISDIR) reports 70 just as a lack of
// permission does. Any reason not listed gives 53.
std::int32_t open_error_for(int reason) {
    switch (reason) {
    case ENOENT:
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: return 70;
    case ENXIO:
    case ENODEV: return 68;
    default: return 53;
    }
}

void open_file(std::string_view name, std::int32_t n) {
    if (error_pending()) return;
    if (n < 1) return raise_error(52);
    if (table_entry(n) != -1) return raise_error(55);

    // The slot is claimed before the system is asked, so a failed open has to put it back on the
    // free list or it would be lost.
    std::int32_t slot_index;
    if (!files.free_slots.empty()) {
        slot_index = files.free_slots.back();
        files.free_slots.pop_back();
    } else {
        slot_index = std::int32_t(files.slots.size());
        files.slots.emplace_back();
    }
    OpenFile slot;

    FileAccess opened{};
    if (int reason = the_system->file_open(std::string(name), opened); reason != 0) {
        files.free_slots.push_back(slot_index);
        return raise_error(open_error_for(reason));
    }
    note_file_opened();
    slot.handle = opened.handle;
    slot.readable = opened.readable;
    slot.writable = opened.writable;
    files.slots[std::size_t(slot_index)] = slot;
    // Set last, so that a failed open leaves the number unused and free to be tried again.
    table_entry(n) = slot_index;
}

ByteSpan describe_bytes(void* address, std::int64_t length) { return {address, length < 0 ? 0 : length}; }

// Steps shared by reads and writes: the file, its mode and access, and the offset.
static OpenFile* positioned_file(std::int32_t n, std::int64_t position, bool for_write,
                                 std::int64_t& offset) {
    // The range test must come first, because table_entry cannot take a number below 1.
    if (n < 1 || table_entry(n) == -1) {
        raise_error(52);
        return nullptr;
    }
    OpenFile& file = files.slots[std::size_t(table_entry(n))];
    if (!(for_write ? file.writable : file.readable)) {
        raise_error(75);
        return nullptr;
    }
    // Position 1 is the file's first byte, offset 0; position 0 would give -1 and raises 63.
    offset = position - 1;
    if (position - 1 < 0) {
        raise_error(63);
        return nullptr;
    }
    return &file;
}

// Takes a positive errno; the system's transfers return it negated, so callers flip the sign
// first.
static std::int32_t transfer_error(int reason) { return reason == EACCES || reason == EPERM ? 70 : 75; }

void read_at(std::int32_t n, std::int64_t position, ByteSpan span) {
    if (error_pending()) return;
    std::int64_t offset;
    OpenFile* file = positioned_file(n, position, false, offset);
    if (!file) return;
    auto* bytes = static_cast<unsigned char*>(span.address);
    std::size_t wanted = std::size_t(span.length < 0 ? 0 : span.length);
    std::size_t got = 0;
    while (got < wanted) {
        // A read may return fewer bytes than asked, so each turn carries on after the bytes
        // already held.
        std::int64_t r = the_system->file_read(file->handle, bytes + got, std::int64_t(wanted - got),
                                               offset + std::int64_t(got));
        // Bytes read before the failure stay in the caller's memory, and the rest is left as it
        // was.
        if (r < 0) return raise_error(transfer_error(int(-r)));
        if (r == 0) break;
        got += std::size_t(r);
    }
    // Past the end of the file reads as zeros: asking for 10 bytes where 4 remain fills the last 6
    // with 0 and raises nothing.
    if (got < wanted) std::memset(bytes + got, 0, wanted - got);
}

void write_at(std::int32_t n, std::int64_t position, ByteSpan span) {
    if (error_pending()) return;
    std::int64_t offset;
    OpenFile* file = positioned_file(n, position, true, offset);
    if (!file) return;
    auto* bytes = static_cast<const unsigned char*>(span.address);
    std::size_t wanted = std::size_t(span.length < 0 ? 0 : span.length);
    std::size_t done = 0;
    while (done < wanted) {
        std::int64_t w = the_system->file_write(file->handle, bytes + done, std::int64_t(wanted - done),
                                                offset + std::int64_t(done));
        if (w < 0) return raise_error(transfer_error(int(-w)));
        // A write that makes no progress ends the loop, which could otherwise spin forever; the
        // shortfall then raises 75.
        if (w == 0) break;
        done += std::size_t(w);
    }
    if (done < wanted) raise_error(75);
}

// False when the platform could not make what was written durable.
static bool close_slot(std::int32_t n) {
    // The number must be open. The entry is a reference into the table, so its slot goes on the
    // free list before it is overwritten with -1.
    std::int32_t& entry = table_entry(n);
    OpenFile& file = files.slots[std::size_t(entry)];
    bool kept = the_system->file_close(file.handle);
    note_file_closed();
    file = OpenFile();
    files.free_slots.push_back(entry);
    entry = -1;
    return kept;
}

void close_file(std::int32_t n) {
    if (error_pending()) return;
    // Closing a number that is not open does nothing, whereas reading or writing it raises 52.
    if (n < 1 || table_entry(n) == -1) return;
    // Where keeping what was written takes a step at the close, its failure is the write's.
    if (!close_slot(n)) raise_error(75);
}

// The shutdown and the reset close everything, whatever error is pending.
void close_all_files() {
    // Calls close_slot directly because close_file would return early on a pending error; a failed
    // close is not reported here.
    for (std::size_t i = 0; i < files.number_to_slot.size(); ++i)
        if (files.number_to_slot[i] != -1) close_slot(std::int32_t(i + 1));
}
