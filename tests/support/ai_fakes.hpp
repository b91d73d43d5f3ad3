#pragma once

#include "core/ai/ai_description.hpp"
#include "fakes/fake_target_image_source.hpp"
#include "fakes/inline_task_runner.hpp"
#include "fakes/memory_preferences.hpp"
#include "fakes/memory_secret_store.hpp"
#include "fakes/queue_main_thread.hpp"
#include "fakes/recording_clipboard.hpp"
#include "fakes/recording_navigation_keys.hpp"
#include "fakes/recording_speech.hpp"
#include "fakes/scripted_dialogs.hpp"

namespace orlo::testing_support {

// A rig's own log, as a base listed before AiFakes: it must exist before the settings that
// keep a reference to it.
template <class Log>
struct OwnLog {
    Log logger;
};

// The fakes around an AI description that every rig shares; the HTTP client, the image
// encoder and the log are each rig's own (fake or real), so they come in from outside.
struct AiFakes {
    // Out of line, in the fakes' library: built inline they were compiled again by every test.
    explicit AiFakes(Logger& log);
    ~AiFakes();

    AiDescriptionServices services(HttpClient& http, ImageEncoder& encoder, Logger& log);

    fakes::QueueMainThread mainThread;
    fakes::MemoryPreferences preferences;
    fakes::MemorySecretStore secrets;
    fakes::InlineTaskRunner keyring;
    fakes::RecordingSpeech speech;  // before the key store, which says its failures
    Settings settings;
    ApiKeyStore apiKeys;
    NavigationState navigation;
    fakes::RecordingNavigationKeys navigationKeys;
    fakes::FakeTargetImageSource target{navigation};
    fakes::RecordingClipboard clipboard;
    fakes::ScriptedDialogs dialogs;
};

}  // namespace orlo::testing_support
