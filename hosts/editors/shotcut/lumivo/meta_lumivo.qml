// Lumivo's particle filter in Shotcut's filter list: what it is called, how it is found, and
// which of its values the keyframes panel animates.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Lumivo Particles')
    keywords: qsTr('particles fountain jet bubbles snow stars starfield burst sparks generate', 'search keywords for the Lumivo Particles video filter') + ' lumivo'
    mlt_service: 'frei0r.lumivo'
    qml: 'ui_lumivo.qml'

    keyframes {
        parameters: [
            Parameter {
                name: qsTr('Emitter X')
                property: 'x'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Emitter Y')
                property: 'y'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Particle size')
                property: 'scale'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
