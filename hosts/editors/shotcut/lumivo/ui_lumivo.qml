// Shotcut's panel for Lumivo's particle filter: the preset by name, the particles and their
// size in percent of the preset's own (the plugin's amount and scale, value * 400 %), the
// emitter in percent of the frame, the loop length and the head start in seconds, up to three
// particle images, and the user's own saved presets of all of them.
// Choosing a preset keeps the shares and hands the emitter back to the preset (the plugin's -1);
// the emitter controls show the preset's own place until the user moves them. The emitter stays
// absolute because its keyframes become the plugin's path, whose keys are places in the frame.
// The time unit is fixed to seconds, which is what MLT passes.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut
import 'presets.js' as Presets

Shotcut.KeyframableFilter {
    id: lumivoRoot

    readonly property double shareScale: 100 * Presets.shareScale
    property url settingsOpenPath: 'file:///' + settings.openPath
    property int pickingSlot: 0

    signal fileOpened(string path)

    // Hands the emitter (and any absolute count or size an older project holds) back to the
    // preset. The properties stay set (to -1): a property MLT no longer has would leave the
    // plugin with its last value.
    function applyPresetOwn() {
        for (var name of ['count', 'size', 'x', 'y']) filter.set(name, -1);
    }

    // A share in the plugin's units: 100 % while the filter has none (a project from before).
    function shownShare(name, position) {
        if (filter.get(name) === '')
            return Presets.neutralShare;
        return position === undefined ? filter.getDouble(name) : filter.getDouble(name, position);
    }

    // An absolute count or size (from an older project) would win over its share: a share the
    // user moves takes over.
    function dropAbsolute(name) {
        if (filter.getDouble(name) >= 0)
            filter.set(name, -1);
    }

    // A value in the plugin's units; the preset's own while the filter holds -1.
    function shownValue(name, position) {
        var value = position === undefined ? filter.getDouble(name) : filter.getDouble(name, position);
        return value >= 0 ? value : Presets.own[presetCombo.currentIndex][name];
    }

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        presetCombo.currentIndex = Presets.presetIndex(filter.get('preset'));
        countSlider.value = shownShare('amount') * shareScale;
        sizeSlider.value = shownShare('scale', position) * shareScale;
        xSlider.value = shownValue('x', position) * 100;
        ySlider.value = shownValue('y', position) * 100;
        durationSlider.value = filter.getDouble('duration') * 100;
        prerollSlider.value = filter.getDouble('preroll') * 100;
        sizeKeyframes.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount('scale') > 0;
        xKeyframes.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount('x') > 0;
        yKeyframes.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount('y') > 0;
        blockUpdate = false;
        var active = isSimpleKeyframesActive();
        sizeSlider.enabled = xSlider.enabled = ySlider.enabled = active;
        imageLabels.itemAt(0).text = imageName(0);
        imageLabels.itemAt(1).text = imageName(1);
        imageLabels.itemAt(2).text = imageName(2);
        updatePath();
    }

    // The frames of a property's keyframes, from its animation text ("hh:mm:ss.mmm=v" or
    // "frame=v", a keyframe type sign before the "=").
    function keyframePositions(name) {
        var text = filter.get(name);
        if (!text || text.indexOf('=') < 0)
            return [];
        return text.split(';').map(function (key) {
            var time = key.split('=')[0].replace(/[^0-9:.]/g, '');
            if (time.indexOf(':') < 0)
                return parseInt(time);
            var parts = time.split(':').map(Number);
            var seconds = parts.reduce(function (total, part) { return total * 60 + part; }, 0);
            return Math.round(seconds * profile.fps);
        });
    }

    // Keyframes of the emitter become the plugin's path, so that particles are born along it
    // and leave a trail (rather than the whole effect moving with the emitter). Keys at every
    // frame that keys x or y, in the effect's own seconds; smooth when a keyframe is smooth.
    function updatePath() {
        var positions = keyframePositions('x').concat(keyframePositions('y')).sort(function (a, b) { return a - b; });
        var keys = [];
        for (var i = 0; i < positions.length; ++i) {
            if (i > 0 && positions[i] === positions[i - 1])
                continue;
            var p = positions[i];
            keys.push((p / profile.fps).toFixed(4) + ':' + shownValue('x', p).toFixed(5) + ',' + shownValue('y', p).toFixed(5));
        }
        var text = keys.join(';');
        if (filter.get('path') !== text)
            filter.set('path', text);
        var smooth = (String(filter.get('x')) + String(filter.get('y'))).indexOf('~=') >= 0 ? 1 : 0;
        if (filter.getDouble('path_smooth') !== smooth)
            filter.set('path_smooth', smooth);
    }

    function updateSimpleKeyframes() {
        updateFilter('scale', sizeSlider.value / shareScale, sizeKeyframes, null);
        updateFilter('x', xSlider.value / 100, xKeyframes, null);
        updateFilter('y', ySlider.value / 100, yKeyframes, null);
    }

    function imageName(slot) {
        var name = filter.get('texture' + slot);
        return name ? name.substring(name.lastIndexOf('/') + 1) : qsTr("The preset's own");
    }

    width: 400
    height: 380
    keyframableParameters: ['scale', 'x', 'y']
    startValues: [Presets.neutralShare, -1, -1]
    middleValues: [Presets.neutralShare, -1, -1]
    endValues: [Presets.neutralShare, -1, -1]
    onFileOpened: settings.openPath = path
    Component.onCompleted: {
        filter.set('milliseconds', 0);
        if (filter.isNew) {
            filter.set('preset', Presets.presetValue(Presets.defaultPreset));
            filter.set('duration', 0);
            filter.set('preroll', Presets.defaultPrerollSeconds / 100);
            filter.set('amount', Presets.neutralShare);
            filter.set('scale', Presets.neutralShare);
            applyPresetOwn();
        }
        setControls();
    }

    Shotcut.File {
        id: imageFile
    }

    FileDialog {
        id: imageDialog

        title: qsTr('Open Particle Image')
        modality: application.dialogModality
        selectMultiple: false
        selectFolder: false
        selectExisting: true
        folder: settingsOpenPath
        nameFilters: [qsTr('Images') + ' (*.png *.jpg *.jpeg *.bmp *.tga *.gif)', qsTr('All Files') + ' (*)']
        onAccepted: {
            imageFile.url = imageDialog.fileUrl;
            lumivoRoot.fileOpened(imageFile.path);
            filter.set('texture' + pickingSlot, imageFile.filePath);
            setControls();
        }
    }

    GridLayout {
        columns: 4
        anchors.fill: parent
        anchors.margins: 8

        // The user's own presets of every control, as Shotcut's filters keep them.
        Label {
            text: qsTr('Saved')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Your own settings of every control, saved under a name and loaded again')
            }
        }

        Shotcut.Preset {
            id: savedPreset

            parameters: ['preset', 'amount', 'scale', 'x', 'y', 'count', 'size', 'duration', 'preroll', 'texture0', 'texture1', 'texture2']
            Layout.columnSpan: 3
            onBeforePresetLoaded: resetSimpleKeyframes()
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('The kind of effect: each preset is a designed look with its own particles, images and motion')
            }
        }

        Shotcut.ComboBox {
            id: presetCombo

            Layout.columnSpan: 2
            implicitWidth: 180
            model: Presets.names
            onActivated: {
                filter.set('preset', Presets.presetValue(currentIndex));
                applyPresetOwn();
                setControls();
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                filter.set('preset', Presets.presetValue(Presets.defaultPreset));
                applyPresetOwn();
                setControls();
            }
        }

        Label {
            text: qsTr('Particles')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("How many particles, as a share of the preset's own (100 %: as designed); they show at once, as dense as it says")
            }
        }

        Shotcut.SliderSpinner {
            id: countSlider

            minimumValue: 0
            maximumValue: shareScale
            stepSize: 1
            suffix: ' %'
            onValueChanged: {
                if (blockUpdate)
                    return;
                dropAbsolute('count');
                filter.set('amount', value / shareScale);
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                filter.set('amount', Presets.neutralShare);
                setControls();
            }
        }

        Item {
            width: 1
        }

        Label {
            text: qsTr('Particle size')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("The particles' size as a share of the preset's own (100 %: as designed)")
            }
        }

        Shotcut.SliderSpinner {
            id: sizeSlider

            minimumValue: 0
            maximumValue: shareScale
            stepSize: 1
            decimals: 1
            suffix: ' %'
            onValueChanged: {
                if (!blockUpdate)
                    dropAbsolute('size');
                updateFilter('scale', value / shareScale, sizeKeyframes, getPosition());
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                sizeKeyframes.checked = false;
                filter.resetProperty('scale');
                filter.set('scale', Presets.neutralShare);
                setControls();
            }
        }

        Shotcut.KeyframesButton {
            id: sizeKeyframes

            onToggled: toggleKeyframes(checked, 'scale', sizeSlider.value / shareScale)
        }

        Label {
            text: qsTr('Emitter X')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("Where the particles come from across the frame, 0 % left to 100 % right; keyframes make a path the particles leave a trail along")
            }
        }

        Shotcut.SliderSpinner {
            id: xSlider

            minimumValue: 0
            maximumValue: 100
            stepSize: 0.1
            decimals: 1
            suffix: ' %'
            onValueChanged: updateFilter('x', value / 100, xKeyframes, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: {
                xKeyframes.checked = false;
                filter.resetProperty('x');
                filter.set('x', -1);
                setControls();
            }
        }

        Shotcut.KeyframesButton {
            id: xKeyframes

            onToggled: toggleKeyframes(checked, 'x', xSlider.value / 100)
        }

        Label {
            text: qsTr('Emitter Y')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("Where the particles come from down the frame, 0 % top to 100 % bottom; keyframes make a path the particles leave a trail along")
            }
        }

        Shotcut.SliderSpinner {
            id: ySlider

            minimumValue: 0
            maximumValue: 100
            stepSize: 0.1
            decimals: 1
            suffix: ' %'
            onValueChanged: updateFilter('y', value / 100, yKeyframes, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: {
                yKeyframes.checked = false;
                filter.resetProperty('y');
                filter.set('y', -1);
                setControls();
            }
        }

        Shotcut.KeyframesButton {
            id: yKeyframes

            onToggled: toggleKeyframes(checked, 'y', ySlider.value / 100)
        }

        Label {
            text: qsTr('Loop length')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("The effect repeats with this period and fades out over its last half second; 0: no loop")
            }
        }

        Shotcut.SliderSpinner {
            id: durationSlider

            minimumValue: 0
            maximumValue: 100
            stepSize: 0.1
            decimals: 2
            suffix: ' s'
            onValueChanged: if (!blockUpdate) filter.set('duration', value / 100)
        }

        Shotcut.UndoButton {
            onClicked: durationSlider.value = 0
        }

        Item {
            width: 1
        }

        Label {
            text: qsTr('Head start')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr("The effect's time runs this far ahead of the clip, so that its first frame shows it under way (6 s: every preset fully formed); 0: it starts with the clip")
            }
        }

        Shotcut.SliderSpinner {
            id: prerollSlider

            minimumValue: 0
            maximumValue: 30
            stepSize: 0.1
            decimals: 1
            suffix: ' s'
            onValueChanged: if (!blockUpdate) filter.set('preroll', value / 100)
        }

        Shotcut.UndoButton {
            onClicked: prerollSlider.value = Presets.defaultPrerollSeconds
        }

        Item {
            width: 1
        }

        Repeater {
            id: imageLabels

            model: 3

            delegate: Label {
                Layout.row: 9 + index
                Layout.column: 1
                Layout.fillWidth: true
                elide: Text.ElideMiddle
            }
        }

        Repeater {
            model: 3

            delegate: Label {
                Layout.row: 9 + index
                Layout.column: 0
                Layout.alignment: Qt.AlignRight
                text: qsTr('Image %1').arg(index + 1)

                Shotcut.HoverTip {
                    text: index === 0 ? qsTr("The picture each particle wears, in its own colours; empty: the preset's own") : qsTr("A picture here brings in another kind of particle; empty: the preset's own")
                }
            }
        }

        Repeater {
            model: 3

            delegate: Shotcut.Button {
                Layout.row: 9 + index
                Layout.column: 2
                text: qsTr('Open...')
                onClicked: {
                    pickingSlot = index;
                    imageDialog.open();
                }
            }
        }

        Repeater {
            model: 3

            delegate: Shotcut.UndoButton {
                Layout.row: 9 + index
                Layout.column: 3
                onClicked: {
                    filter.set('texture' + index, '');
                    setControls();
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.columnSpan: 4
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
