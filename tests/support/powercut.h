#pragma once
// A simulated power cut for the embedded engine: an in-process file layer (registered as the
// engine's default while an instance lives) that passes everything to the real one but
// remembers, per file, what was written since the file was last synced. A sync makes the file's
// content durable (no real sync is made: the model is the disk). After a chosen number of
// writes, truncations and syncs the power goes: that operation and every later one fails, and
// cut() turns every file back into what its last sync made durable, as the disk would hold it
// after the machine came back.

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct sqlite3_vfs;

class PowerCutVfs
{
public:
    PowerCutVfs();    // registers as the default file layer
    ~PowerCutVfs();   // and gives the default back
    PowerCutVfs(const PowerCutVfs &) = delete;
    PowerCutVfs &operator=(const PowerCutVfs &) = delete;

    // From now on, what is on disk counts as durable; counting starts at 0.
    void forget();
    // The power goes at the n-th write, truncation or sync from now on (0: never).
    void cutAt(std::int64_t n);
    std::int64_t operations() const { return m_operations; }
    bool powerLost() const { return m_lost; }
    // Puts every file back to its durable state. Call with every connection closed.
    void cut();

    // The file layer's side (called from the engine's callbacks).
    struct Undo
    {
        std::int64_t offset;
        std::string bytes;
    };
    struct FileState
    {
        std::int64_t durableSize = 0;
        std::vector<Undo> undo;   // in the order written; replayed backwards
    };
    bool operation();   // counts one; false once the power is gone
    FileState &state(const std::string &path, std::int64_t currentSize);
    void synced(const std::string &path, std::int64_t size);
    void removed(const std::string &path);
    sqlite3_vfs *real() const { return m_real; }

private:
    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs *m_vfs = nullptr;
    std::map<std::string, FileState> m_files;
    std::int64_t m_operations = 0;
    std::int64_t m_cutAt = 0;
    bool m_lost = false;
};
