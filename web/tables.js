// The program's own tables for the page's script, written from the program's sources by
// tools/tables (src/frontends/web/page_tables.cpp): not to be edited; a native test
// keeps it equal to them.

// The intro's moments the program reports as its run comes to them (moments::MomentKind):
// {kind, retrace, a, b, text, replayed}: text, a caption's words or a line's; replayed, come to
// unseen by a seek.
export const kMomentKind = Object.freeze({ graphics: 0, tune: 1, captions: 2, stop: 3, text: 4, end: 5, caption: 6, line: 7 });

// The host's own keys (session/host_actions.h): each action with its keys (KeyboardEvent
// codes), whether Alt and Ctrl are held ('yes', 'no', 'either'; Shift does not matter), where
// it is, its label and its help. They never reach the intro.
export const kHostActions = Object.freeze([
  Object.freeze({
    name: 'fullscreen', keys: 'Alt+Enter', codes: ['Enter', 'NumpadEnter'],
    alt: 'yes', ctrl: 'either', window: true, page: true,
    label: 'Full screen',
    help: 'full screen on and off',
  }),
  Object.freeze({
    name: 'screenshot', keys: 'Ctrl+F5', codes: ['F5'],
    alt: 'no', ctrl: 'yes', window: true, page: true,
    label: 'Screenshot',
    help: 'the screen as it is (an indexed PNG) and as a 4:3 monitor showed it (1600x1200): into the current folder, or the page\'s downloads',
  }),
  Object.freeze({
    name: 'pause', keys: 'Alt+Pause', codes: ['Pause'],
    alt: 'yes', ctrl: 'either', window: true, page: true,
    label: 'Pause',
    help: 'pause and resume',
  }),
  Object.freeze({
    name: 'step', keys: '.', codes: ['Period'],
    alt: 'no', ctrl: 'no', window: true, page: false,
    label: 'Step',
    help: 'while paused: one retrace on',
  }),
  Object.freeze({
    name: 'seekBack', keys: 'Ctrl+F2', codes: ['F2'],
    alt: 'no', ctrl: 'yes', window: true, page: false,
    label: 'Back',
    help: 'seek 5 s back',
  }),
  Object.freeze({
    name: 'seekForward', keys: 'Ctrl+F3', codes: ['F3'],
    alt: 'no', ctrl: 'yes', window: true, page: false,
    label: 'Forward',
    help: 'seek 5 s forward',
  }),
  Object.freeze({
    name: 'softer', keys: 'Alt+Down', codes: ['ArrowDown'],
    alt: 'yes', ctrl: 'no', window: true, page: true,
    label: 'Softer',
    help: 'the speaker softer',
  }),
  Object.freeze({
    name: 'louder', keys: 'Alt+Up', codes: ['ArrowUp'],
    alt: 'yes', ctrl: 'no', window: true, page: true,
    label: 'Louder',
    help: 'the speaker louder',
  }),
  Object.freeze({
    name: 'mute', keys: 'Alt+M', codes: ['KeyM'],
    alt: 'yes', ctrl: 'no', window: true, page: true,
    label: 'Mute',
    help: 'the speaker muted, or not',
  }),
  Object.freeze({
    name: 'runAgain', keys: 'Alt+R', codes: ['KeyR'],
    alt: 'yes', ctrl: 'no', window: false, page: true,
    label: 'Run again',
    help: 'the page\'s run again, from its start',
  }),
]);

// The bits of a key's modifiers as the page sends them to the program (zuv_page_key).
export const kModifierBits = Object.freeze({ shift: 1, ctrl: 2, alt: 4, capsLock: 8, numLock: 16 });

// The folder of the program's files that holds the data files.
export const kDataFolder = '/data';
