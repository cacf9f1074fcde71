.pragma library
// The seven presets as Lumivo's plugin reports them while count, size and emitter are its own
// (count / 50000, size / 200, emitter as fractions of the frame, clamped to it): what the panel
// shows for them until the user sets them. A test checks this table against the plugin.
var names = ['Plain', 'Fountain', 'Jet', 'Bubbles', 'Snow', 'Starfield', 'Burst'];
var own = [
    {count: 0.002, size: 0.025, x: 0.5, y: 0.5},
    {count: 0.4, size: 0.1, x: 0.5, y: 1},
    {count: 0.012, size: 0.1, x: 0.5, y: 0.5},
    {count: 0.02, size: 0.5, x: 0.5, y: 0.5},
    {count: 0.006, size: 0.1, x: 0.5, y: 0},
    {count: 0.006, size: 0.1, x: 0.5, y: 0.5},
    {count: 0.1, size: 0.05, x: 0.5, y: 0.5}
];
var defaultPreset = 1;

// The value of the plugin's 'preset' parameter for a preset's index.
function presetValue(index) {
    return index / 6;
}

function presetIndex(value) {
    var index = Math.round(Number(value) * 6);
    return isNaN(index) ? defaultPreset : Math.max(0, Math.min(6, index));
}
