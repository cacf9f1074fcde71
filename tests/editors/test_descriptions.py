# What the editors show of Lumivo: MLT's own description of the plugins (melt -query), Kdenlive's
# effect and generator XML, and Shotcut's panel's preset table, each checked against the plugin.
import json
import re
import subprocess
import xml.etree.ElementTree as ElementTree

import pytest
import yaml

from conftest import SHARE, Plugin, host_environment, need

PRESETS = ["Plain", "Fountain", "Jet", "Bubbles", "Snow", "Starfield", "Burst"]
# What a fresh instance reads as, in the plugin's units: Fountain, its own count, size and emitter,
# and the relative controls at 100 % and no offset.
FRESH = {"preset": 1 / 6, "milliseconds": 0, "duration": 0, "count": 0.4, "size": 0.1, "x": 0.5, "y": 1.0,
         "amount": 0.25, "scale": 0.25, "offset_x": 0.5, "offset_y": 0.5}
ABSOLUTE = ["count", "size", "x", "y"]
RELATIVE = ["amount", "scale", "offset_x", "offset_y"]


def mlt_description(kind, service):
    need("melt")
    result = subprocess.run(["melt", "-query", f"{kind}={service}"], capture_output=True, text=True, timeout=120,
                            env=host_environment())
    assert result.returncode == 0, result.stderr
    document = yaml.safe_load(result.stdout)
    assert document and document.get("identifier") == service, result.stdout
    return document


@pytest.mark.parametrize("kind, service", [("filter", "frei0r.lumivo"), ("producer", "frei0r.lumivo_source")])
def test_melt_reports_meaningful_defaults_ranges_and_descriptions(kind, service):
    document = mlt_description(kind, service)
    assert "particle" in document["description"].lower()
    parameters = {p["title"]: p for p in document["parameters"]}
    assert list(parameters) == ["preset", "milliseconds", "duration", "count", "size", "x", "y", "texture0",
                                "texture1", "texture2", "path", "path_smooth", *RELATIVE, "preroll"]
    for name, parameter in parameters.items():
        text = parameter.get("description", "")
        assert len(text) >= 30, f"{name}: {text!r}"
        assert "default" in text, f"{name} does not say its default: {text!r}"
        if parameter["type"] in ("float", "boolean"):
            assert parameter["minimum"] <= parameter["default"] <= parameter["maximum"], name
    for name, value in FRESH.items():
        assert parameters[name]["default"] == pytest.approx(value, abs=1e-6), name
    for preset in PRESETS:
        assert preset in parameters["preset"]["description"]
    # Each scaled value says its unit.
    assert "100 s" in parameters["duration"]["description"]
    assert "50000" in parameters["count"]["description"]
    assert "200" in parameters["size"]["description"]
    assert "left" in parameters["x"]["description"] and "top" in parameters["y"]["description"]
    for name in ["amount", "scale"]:
        assert "400 %" in parameters[name]["description"] and "preset's own" in parameters[name]["description"]
    assert "right" in parameters["offset_x"]["description"] and "down" in parameters["offset_y"]["description"]


def kdenlive_parameters(path):
    root = ElementTree.parse(path).getroot()
    return root, {p.get("name"): p for p in root.iter("parameter")}


LOOKS = {"lumivo_fountain": "Fountain", "lumivo_jet": "Jet", "lumivo_bubbles": "Bubbles", "lumivo_snow": "Snow",
         "lumivo_starfield": "Starfield", "lumivo_burst": "Burst"}


@pytest.mark.parametrize("path, service, element", [
    (SHARE / "kdenlive" / "effects" / "frei0r_lumivo.xml", "frei0r.lumivo", "effect"),
    *[(SHARE / "kdenlive" / "effects" / f"{look}.xml", "frei0r.lumivo", "effect") for look in LOOKS],
    (SHARE / "kdenlive" / "generators" / "frei0r_lumivo_source.xml", "frei0r.lumivo_source", "generator"),
])
def test_kdenlive_description_matches_the_plugin(path, service, element):
    root, parameters = kdenlive_parameters(path)
    look = LOOKS.get(root.get("id"))
    assert root.tag == element and root.get("tag") == service and root.get("id") in (service, *LOOKS)
    # An effect's name fits the effect stack's title (Kdenlive elides beyond about a dozen letters).
    if element == "effect":
        assert len(root.find("name").text) <= 12, root.find("name").text
    plugin = {p["title"] for p in mlt_description("filter" if element == "effect" else "producer",
                                                  service)["parameters"]}
    assert set(parameters) <= plugin
    # Kdenlive writes every control into the project, and a written absolute value would outlive
    # the preset it was shown for: the description offers only the relative controls.
    shown = {"preset", "milliseconds", "duration", *RELATIVE}
    assert shown <= set(parameters) and not set(ABSOLUTE) & set(parameters)
    # The time unit is the integration's business: fixed to MLT's seconds, never shown.
    assert parameters["milliseconds"].get("type") == "fixed" and float(parameters["milliseconds"].get("default")) == 0
    preset = parameters["preset"]
    if look:
        # A look is its preset, found by what users type for it (Kdenlive searches names).
        assert preset.get("type") == "fixed" and PRESETS[round(float(preset.get("default")) * 6)] == look
        assert any(word in root.find("name").text.lower() for word in (look.lower(), "snow", "spark", "smoke"))
        shown.discard("preset")
    else:
        values = [float(v) for v in preset.get("paramlist").split(";")]
        names = preset.find("paramlistdisplay").text.split(",")
        assert names == PRESETS
        assert [round(v * 6) for v in values] == list(range(7))
    # The looks start under way, six seconds in, where every preset is fully formed; "Particles"
    # keeps the id of projects from before, which Kdenlive fills with the defaults: 0 keeps their frames.
    head_start = float(parameters["preroll"].get("default")) * float(parameters["preroll"].get("factor"))
    assert head_start == (0 if root.get("id") == "frei0r.lumivo" else 6)
    for name in shown:
        default = float(parameters[name].get("default"))
        assert default == pytest.approx(FRESH[name], abs=1e-3), name
        if parameters[name].get("type") != "fixed" and parameters[name].get("factor"):
            # Kdenlive 22.12 shows value * factor and ignores an offset attribute: a slider that
            # relied on one would show and write other values than the plugin takes.
            assert parameters[name].get("offset") is None, name
            factor = float(parameters[name].get("factor"))
            low, high = float(parameters[name].get("min")), float(parameters[name].get("max"))
            assert low <= default * factor <= high, name
    # The relative controls show the preset as designed as 100 %, over the plugin's whole 0..1.
    for name in RELATIVE:
        factor = float(parameters[name].get("factor"))
        assert float(parameters[name].get("default")) * factor == pytest.approx(100), name
        assert (float(parameters[name].get("min")), float(parameters[name].get("max"))) == (0, factor), name
    # The filter and the layer both take up to three images, picked as files.
    for name in ("texture0", "texture1", "texture2"):
        assert name in parameters and parameters[name].get("type") == "url", name
    for parameter in parameters.values():
        if parameter.get("type") != "fixed":
            assert parameter.find("name") is not None and parameter.find("name").text, parameter.get("name")


def shotcut_presets():
    text = (SHARE / "shotcut" / "qml" / "filters" / "lumivo" / "presets.js").read_text()
    names = json.loads(re.search(r"var names = (\[.*?\]);", text, re.S).group(1).replace("'", '"'))
    own = re.search(r"var own = \[(.*?)\];", text, re.S).group(1)
    rows = [dict((k, float(v)) for k, v in re.findall(r"(\w+): ([-0-9.]+)", row)) for row in re.findall(r"\{(.*?)\}", own)]
    return names, rows


def test_shotcut_preset_table_is_what_the_plugin_reports_for_each_preset():
    names, rows = shotcut_presets()
    assert names == PRESETS and len(rows) == 7
    plugin = Plugin("lumivo")
    for index, row in enumerate(rows):
        values = plugin.fresh_values([(0, index / 6)])
        reported = dict(zip(["preset", "milliseconds", "duration", "count", "size", "x", "y"], values))
        for name in ["x", "y"]:
            assert reported[name] == pytest.approx(row[name], abs=1e-9), f"{PRESETS[index]} {name}"
    # A fresh instance is the table's default preset.
    assert plugin.fresh_values()[5:] == pytest.approx([rows[1][n] for n in ["x", "y"]])
    # 100 % in the panel is the plugin's neutral share.
    text = (SHARE / "shotcut" / "qml" / "filters" / "lumivo" / "presets.js").read_text()
    assert float(re.search(r"var shareScale = ([0-9.]+);", text).group(1)) * FRESH["amount"] == 1
    meta = (SHARE / "shotcut" / "qml" / "filters" / "lumivo" / "meta_lumivo.qml").read_text()
    assert "mlt_service: 'frei0r.lumivo'" in meta and "qml: 'ui_lumivo.qml'" in meta
