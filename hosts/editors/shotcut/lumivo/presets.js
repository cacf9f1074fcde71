.pragma library
// The seven presets' own emitter as Lumivo's plugin reports it while x and y are its own
// (fractions of the frame, clamped to it): what the panel shows until the user moves it. A test
// checks this table against the plugin. Count and size need no table: the panel sets them as
// shares of the preset's own (the plugin's amount and scale).
var names = ['Plain', 'Fountain', 'Jet', 'Bubbles', 'Snow', 'Starfield', 'Burst'];
var own = [
    {x: 0.5, y: 0.5},
    {x: 0.5, y: 1},
    {x: 0.5, y: 0.5},
    {x: 0.5, y: 0.5},
    {x: 0.5, y: 0},
    {x: 0.5, y: 0.5},
    {x: 0.5, y: 0.5}
];
// The plugin's amount and scale for 100 % (their values are shares of 400 %).
var shareScale = 4;
var neutralShare = 1 / shareScale;
var defaultPreset = 1;
// The head start a new filter gets: six seconds in, every preset is fully formed.
var defaultPrerollSeconds = 6;

// The value of the plugin's 'preset' parameter for a preset's index.
function presetValue(index) {
    return index / 6;
}

function presetIndex(value) {
    var index = Math.round(Number(value) * 6);
    return isNaN(index) ? defaultPreset : Math.max(0, Math.min(6, index));
}
