// Scene two: the star field flying along the path over four level meters.
#pragma once

namespace scenes {
void SceneTwo();
}
