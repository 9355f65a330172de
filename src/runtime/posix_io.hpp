// src/runtime/posix_io.hpp: the two things every file- or process-handling
// piece of the host needs from a POSIX descriptor: writing all of a buffer, and
// one form of a failed system call's text for the log. Not for the operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// Writes every byte, going on after short writes and signals. 0 when all were
// written, else the errno of the write that failed (some bytes may be written).
[[nodiscard]] int write_all(int fd, std::span<const std::uint8_t> bytes);
[[nodiscard]] int write_all(int fd, std::string_view bytes);

// "open(/home/ana/Descargas/x.pdf): Permission denied"; without a path, "fstat: ...".
std::string errno_text(std::string_view call, const std::filesystem::path& path, int err);
std::string errno_text(std::string_view call, int err);

}  // namespace velto
