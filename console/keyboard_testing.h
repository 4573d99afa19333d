#pragma once
// Scripted input for tests and fuzz targets: keys and bytes instead of the terminal.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace console {

// Keys handed out before standard input is read; when the script is used up,
// input has ended (unless scripted bytes are set after it). Starts afresh:
// scripted bytes and half-read input of before are dropped.
void SetScriptedKeys(std::vector<uint16_t> keys);
size_t ScriptedKeysLeft();
// Called before each scripted key is handed out, with the number of scripted
// keys still left, the one about to be handed out included (the screen is then
// as the user would see it).
void SetKeyWaitHook(std::function<void(size_t keysLeft)> hook);
// Raw bytes decoded as terminal input instead of standard input. Once they are
// used up, input has ended.
void SetScriptedInputBytes(std::string bytes);
// Drops the scripted keys and bytes, the hook and any half-read input, so keys
// come from standard input again.
void ResetInput();

}  // namespace console
