// Scene one: the level bars, the sweeping star field and the captions over the first picture.
#pragma once

namespace scenes {
void SceneOne();
}
