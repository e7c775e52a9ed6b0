#include "datafiles/byte_source.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalimora::reading {

bool FileSource::Open() {
    Close();
    failed_ = false;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        return false;
    }
    // A regular file is read as if the flag were not there; cleared all
    // the same, so that no file system may take it to mean otherwise.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    // Files under /proc report a size of 0 whatever they hold: then the
    // size is unknown and the end of the file is the end.
    size_ = status.st_size > 0 ? std::optional<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size))
                               : std::nullopt;
    return true;
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            failed_ = true;
            return 0;
        }
    }
}

void FileSource::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace kalimora::reading
