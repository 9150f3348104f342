/*
 * Wraps SQLite's default VFS to model a power cut. Each write, truncate, sync or delete of a named
 * file counts as one operation, and after cutAt(n) that operation and every later one fail. Before
 * each write or truncate, the bytes it will overwrite are saved per file, and a sync makes the
 * file's current size durable and drops them. cut() puts every tracked file back to its last
 * synced state by replaying the saved bytes newest first and truncating. The constructor installs
 * the wrapper as SQLite's default VFS, and the destructor restores the real one.
 */
#include "support/powercut.h"

#include <algorithm>
#include <fcntl.h>
#include <new>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Built in the slot SQLite allocates for each open file: base must come first so that a
// sqlite3_file pointer can be cast to CutFile, and real points at the wrapped file stored after it
// in the same slot.
struct CutFile
{
    sqlite3_file base;
    PowerCutVfs *owner;
    std::string path;   // empty for the engine's nameless temporary files: not followed
    sqlite3_file *real;
};

constexpr int alignedSize(int n)
{
    // Rounds up to a multiple of 16, for example 40 becomes 48, so the wrapped file after CutFile
    // starts aligned.
    return (n + 15) & ~15;
}

PowerCutVfs *ownerOf(sqlite3_vfs *vfs)
{
    return static_cast<PowerCutVfs *>(vfs->pAppData);
}

CutFile *cutFile(sqlite3_file *f)
{
    return reinterpret_cast<CutFile *>(f);
}

sqlite3_file *realFile(sqlite3_file *f)
{
    return cutFile(f)->real;
}

sqlite3_int64 sizeOf(sqlite3_file *real)
{
    // An error from xFileSize is not checked; the size then reads as 0.
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    return size;
}

// What a region held before it is written over, for the cut to put back.
void remember(CutFile *c, sqlite3_int64 from, sqlite3_int64 to)
{
    // The state is fetched before the clip, so a file touched for the first time records its
    // current size as durable even when nothing is saved.
    const sqlite3_int64 size = sizeOf(c->real);
    PowerCutVfs::FileState &st = c->owner->state(c->path, size);
    // Only the part inside the current file is saved: writing 100 bytes at 4000 into a 4050-byte
    // file saves 50 bytes, and the part beyond the old end is undone by truncating to the durable
    // size.
    to = std::min(to, size);
    if (from >= to)
        return;
    std::string old(size_t(to - from), '\0');
    c->real->pMethods->xRead(c->real, old.data(), int(to - from), from);
    st.undo.push_back({from, std::move(old)});
}

int cutClose(sqlite3_file *f)
{
    CutFile *c = cutFile(f);
    // The wrapped file is closed first; then CutFile is destroyed in place, because its memory
    // belongs to SQLite.
    const int rc = c->real->pMethods->xClose(c->real);
    c->~CutFile();
    return rc;
}

int cutRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    return realFile(f)->pMethods->xRead(realFile(f), buf, amount, offset);
}

int cutWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    CutFile *c = cutFile(f);
    // Files without a path pass straight through, uncounted and with nothing saved.
    if (!c->path.empty()) {
        // The operation is counted before anything is saved, so a write that fails at the cut
        // saves nothing and writes nothing.
        if (!c->owner->operation())
            return SQLITE_IOERR_WRITE;
        remember(c, offset, offset + amount);
    }
    return c->real->pMethods->xWrite(c->real, buf, amount, offset);
}

int cutTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    CutFile *c = cutFile(f);
    if (!c->path.empty()) {
        if (!c->owner->operation())
            return SQLITE_IOERR_TRUNCATE;
        // A truncate saves the tail from the new size to the current end, so cut() can write it
        // back.
        remember(c, size, sizeOf(c->real));
    }
    return c->real->pMethods->xTruncate(c->real, size);
}

int cutSync(sqlite3_file *f, int flags)
{
    CutFile *c = cutFile(f);
    if (c->path.empty())
        return c->real->pMethods->xSync(c->real, flags);
    if (!c->owner->operation())
        return SQLITE_IOERR_FSYNC;
    // The model is the disk: no real sync is needed, and none keeps the test waiting.
    c->owner->synced(c->path, sizeOf(c->real));
    return SQLITE_OK;
}

int cutFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realFile(f)->pMethods->xFileSize(realFile(f), size);
}

int cutLock(sqlite3_file *f, int lock)
{
    return realFile(f)->pMethods->xLock(realFile(f), lock);
}

int cutUnlock(sqlite3_file *f, int lock)
{
    return realFile(f)->pMethods->xUnlock(realFile(f), lock);
}

int cutCheckReservedLock(sqlite3_file *f, int *out)
{
    return realFile(f)->pMethods->xCheckReservedLock(realFile(f), out);
}

int cutFileControl(sqlite3_file *f, int op, void *arg)
{
    // Size hints grow the file past this layer; they are hints and may be left out.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE)
        return SQLITE_OK;
    return realFile(f)->pMethods->xFileControl(realFile(f), op, arg);
}

int cutSectorSize(sqlite3_file *f)
{
    return realFile(f)->pMethods->xSectorSize(realFile(f));
}

int cutDeviceCharacteristics(sqlite3_file *f)
{
    return realFile(f)->pMethods->xDeviceCharacteristics(realFile(f));
}

int cutShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return realFile(f)->pMethods->xShmMap(realFile(f), page, size, extend, out);
}

int cutShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realFile(f)->pMethods->xShmLock(realFile(f), offset, n, flags);
}

void cutShmBarrier(sqlite3_file *f)
{
    realFile(f)->pMethods->xShmBarrier(realFile(f));
}

int cutShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realFile(f)->pMethods->xShmUnmap(realFile(f), deleteFlag);
}

int cutFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realFile(f)->pMethods->xFetch(realFile(f), offset, amount, out);
}

int cutUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return realFile(f)->pMethods->xUnfetch(realFile(f), offset, p);
}

// Version 3 of the method table; the functions must follow the field order of sqlite3_io_methods.
const sqlite3_io_methods cutMethods = {
    3, cutClose, cutRead, cutWrite, cutTruncate, cutSync, cutFileSize, cutLock, cutUnlock, cutCheckReservedLock,
    cutFileControl, cutSectorSize, cutDeviceCharacteristics, cutShmMap, cutShmLock, cutShmBarrier, cutShmUnmap,
    cutFetch, cutUnfetch,
};

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    PowerCutVfs *owner = ownerOf(vfs);
    // Placement new into SQLite's buffer; the wrapped file starts at the aligned end of CutFile,
    // which szOsFile left room for. A null name gives an empty path, so the file is not tracked.
    auto *c = new (f) CutFile{{nullptr}, owner, name ? std::string(name) : std::string(),
                              reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + alignedSize(sizeof(CutFile)))};
    const int rc = owner->real()->xOpen(owner->real(), name, c->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // If the real open set pMethods despite failing, it is closed. pMethods is then cleared so
        // SQLite does not call xClose on this file.
        if (c->real->pMethods)
            c->real->pMethods->xClose(c->real);
        c->~CutFile();
        f->pMethods = nullptr;
        return rc;
    }
    f->pMethods = &cutMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    PowerCutVfs *owner = ownerOf(vfs);
    // A delete counts as an operation, and a successful one drops the file's tracking, so cut()
    // never recreates it.
    if (!owner->operation())
        return SQLITE_IOERR_DELETE;
    owner->removed(name);
    return owner->real()->xDelete(owner->real(), name, syncDir);
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return ownerOf(vfs)->real()->xAccess(ownerOf(vfs)->real(), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int n, char *out)
{
    return ownerOf(vfs)->real()->xFullPathname(ownerOf(vfs)->real(), name, n, out);
}

void *vfsDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return ownerOf(vfs)->real()->xDlOpen(ownerOf(vfs)->real(), name);
}

void vfsDlError(sqlite3_vfs *vfs, int n, char *out)
{
    ownerOf(vfs)->real()->xDlError(ownerOf(vfs)->real(), n, out);
}

void (*vfsDlSym(sqlite3_vfs *vfs, void *lib, const char *symbol))(void)
{
    return ownerOf(vfs)->real()->xDlSym(ownerOf(vfs)->real(), lib, symbol);
}

void vfsDlClose(sqlite3_vfs *vfs, void *lib)
{
    ownerOf(vfs)->real()->xDlClose(ownerOf(vfs)->real(), lib);
}

int vfsRandomness(sqlite3_vfs *vfs, int n, char *out)
{
    return ownerOf(vfs)->real()->xRandomness(ownerOf(vfs)->real(), n, out);
}

int vfsSleep(sqlite3_vfs *vfs, int micro)
{
    return ownerOf(vfs)->real()->xSleep(ownerOf(vfs)->real(), micro);
}

int vfsCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return ownerOf(vfs)->real()->xCurrentTime(ownerOf(vfs)->real(), out);
}

int vfsGetLastError(sqlite3_vfs *vfs, int n, char *out)
{
    return ownerOf(vfs)->real()->xGetLastError(ownerOf(vfs)->real(), n, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    return ownerOf(vfs)->real()->xCurrentTimeInt64(ownerOf(vfs)->real(), out);
}

} // namespace

PowerCutVfs::PowerCutVfs()
{
    // The VFS that is default at construction time is wrapped, and every call not modelled here
    // goes to it.
    m_real = sqlite3_vfs_find(nullptr);
    m_vfs = new sqlite3_vfs{};
    // Version 2 covers xCurrentTimeInt64, which is filled below; the system-call hooks of version
    // 3 are left out.
    m_vfs->iVersion = 2;
    m_vfs->szOsFile = alignedSize(sizeof(CutFile)) + m_real->szOsFile;
    m_vfs->mxPathname = m_real->mxPathname;
    m_vfs->zName = "powercut";
    m_vfs->pAppData = this;
    m_vfs->xOpen = vfsOpen;
    m_vfs->xDelete = vfsDelete;
    m_vfs->xAccess = vfsAccess;
    m_vfs->xFullPathname = vfsFullPathname;
    m_vfs->xDlOpen = vfsDlOpen;
    m_vfs->xDlError = vfsDlError;
    m_vfs->xDlSym = vfsDlSym;
    m_vfs->xDlClose = vfsDlClose;
    m_vfs->xRandomness = vfsRandomness;
    m_vfs->xSleep = vfsSleep;
    m_vfs->xCurrentTime = vfsCurrentTime;
    m_vfs->xGetLastError = vfsGetLastError;
    m_vfs->xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // Registered as the default, so connections opened without naming a VFS go through it.
    sqlite3_vfs_register(m_vfs, 1);
}

PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_unregister(m_vfs);
    // Registering the real VFS again makes it the default once more.
    sqlite3_vfs_register(m_real, 1);
    delete m_vfs;
}

void PowerCutVfs::forget()
{
    m_files.clear();
    m_operations = 0;
    m_cutAt = 0;
    m_lost = false;
}

void PowerCutVfs::cutAt(std::int64_t n)
{
    // The limit counts from now: after 10 operations, cutAt(3) sets 13, so operations 11 and 12
    // succeed and 13 fails. A value of 0 or less removes the limit.
    m_cutAt = n > 0 ? m_operations + n : 0;
    m_lost = false;
}

bool PowerCutVfs::operation()
{
    // Once lost, every later operation fails without being counted.
    if (m_lost)
        return false;
    ++m_operations;
    if (m_cutAt > 0 && m_operations >= m_cutAt) {
        m_lost = true;
        return false;
    }
    return true;
}

PowerCutVfs::FileState &PowerCutVfs::state(const std::string &path, std::int64_t currentSize)
{
    // A file first touched now holds what is durable: what was there before.
    auto it = m_files.find(path);
    if (it == m_files.end())
        it = m_files.emplace(path, FileState{currentSize, {}}).first;
    return it->second;
}

void PowerCutVfs::synced(const std::string &path, std::int64_t size)
{
    // operator[] creates the entry when the file was never written before this sync.
    FileState &st = m_files[path];
    st.durableSize = size;
    st.undo.clear();
}

void PowerCutVfs::removed(const std::string &path)
{
    m_files.erase(path);
}

void PowerCutVfs::cut()
{
    for (auto &[path, st] : m_files) {
        // Files are reopened through POSIX, outside SQLite; a file that cannot be opened is
        // skipped.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Newest first, so for bytes written several times the oldest saved content is the one
        // left behind. A short write stops the replay for that file.
        for (auto u = st.undo.rbegin(); u != st.undo.rend(); ++u)
            if (::pwrite(fd, u->bytes.data(), u->bytes.size(), off_t(u->offset)) != ssize_t(u->bytes.size()))
                break;
        if (::ftruncate(fd, off_t(st.durableSize)) != 0) {
            // the file keeps its length: the engine reads no further than its header says
        }
        ::close(fd);
    }
    // Tracking is cleared, but the operation count and lost flag stay as they are until cutAt() or
    // forget() resets them.
    m_files.clear();
}
