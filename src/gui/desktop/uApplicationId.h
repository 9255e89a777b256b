#pragma once

namespace quillora {

// The program's AppStream ID: the name of its desktop entry (without ".desktop") and its metainfo, and
// the name it owns on the session bus.
inline constexpr char kApplicationId[] = "com.ostrandel.quillora";

} // namespace quillora
