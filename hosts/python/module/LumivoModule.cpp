// The extension module lumivo._lumivo: Python's view of ScriptEffect. Arguments are checked
// and numpy arrays described while the interpreter lock is held; the engine then works with
// it released, so that effects on other Python threads run meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <climits>

#include "PresetNames.h"
#include "ScriptEffect.h"
#include "ThisModule.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace lumivo::python {
namespace {

// Finds the engine library and the media directories once per process. The first call comes from
// the module's initialisation, so a failure appears as an ImportError; later calls return the same
// object. If the search throws, the static stays unset and another call would search again.
const EngineSource& Source() {
    static const EngineSource* source = [] {
        // A static of this module, so its address identifies the loaded module file whose
        // directory is wanted.
        static int anchor;
        const std::filesystem::path directory = host::ModuleDirectory(&anchor);
        const host::ModuleLayout layout = host::ThisModuleLayout(directory);
        // A pip-installed package carries the library and the images inside itself.
        std::vector<std::string> candidates;
        // Put first so that the library inside the package wins over one found elsewhere on the
        // system.
        if (!directory.empty()) candidates.push_back((directory / "liblumivo.so").string());
        for (std::string& candidate : host::EngineLibraryCandidates(layout))
            candidates.push_back(std::move(candidate));
        // Allocated and not freed once loaded: effects may still use it while the interpreter
        // shuts down, when the order of destruction is uncertain. The library is likewise opened
        // so that it is not unloaded.
        auto loaded = new EngineSource;
        try {
            loaded->library = host::EngineLibrary::Find(candidates, host::EngineLibrary::Unload::Never);
        } catch (const std::exception& error) {
            // loaded is a plain pointer, so it has to be freed by hand before leaving through the
            // exception.
            delete loaded;
            throw py::import_error(std::string("lumivo: ") + error.what());
        }
        std::error_code error;
        // The error_code form makes a directory that cannot be examined count as absent instead of
        // throwing. As with the library, the package's own media come before the others.
        if (!directory.empty() && std::filesystem::is_directory(directory / "media", error))
            loaded->media.push_back(directory / "media");
        for (auto& media : host::MediaDirectories(layout))
            loaded->media.push_back(std::move(media));
        return loaded;
    }();
    return *source;
}

[[noreturn]] void TypeError(const std::string& message) { throw py::type_error(message); }

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// A whole number (int, numpy integer, anything with __index__), saturated to long long so
// that a huge one fails the range check with the others.
long long Integer(py::handle value, const char* what) {
    // bool is a subclass of int in Python and would pass the index test, making count=True mean
    // one particle. Floats have no __index__ and are refused, even 3.0.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        TypeError(std::string(what) + " must be a whole number, not " + TypeName(value));
    // PyNumber_Index returns a new reference, or null with a Python exception set, so the
    // reference is stolen and null is passed on as that exception.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // 10**30 becomes LLONG_MAX, which lies above the upper limits of the Checked functions. Their
    // message then shows the saturated number, not the one given.
    if (overflow) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
    // -1 is both a valid value and the error sign; only the error indicator tells them apart.
    if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
    return result;
}

double Real(py::handle value, const char* what) {
    // Accepts what Python's float() takes apart from text: floats, whole numbers, and objects such
    // as numpy scalars that offer __float__. NaN and infinity get through here and are left to the
    // Checked functions.
    if (PyBool_Check(value.ptr()) ||
        (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr()) && !py::hasattr(value, "__float__")))
        TypeError(std::string(what) + " must be a number, not " + TypeName(value));
    const double result = PyFloat_AsDouble(value.ptr());
    // -1.0 may be a real value, so the error indicator decides. A whole number too large for a
    // double raises OverflowError this way.
    if (result == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return result;
}

// Two items of a tuple, list or array.
std::pair<py::object, py::object> Pair(py::handle value, const char* what) {
    // Text and bytes are sequences as well: without the first two tests "ab" would count as a pair
    // and fail later with a less helpful message.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !py::isinstance<py::sequence>(value) ||
        py::len(value) != 2)
        TypeError(std::string(what) + " must be a pair (x, y), not " + py::repr(value).cast<std::string>());
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    // Converting the items to py::object takes a reference to each, so they stay alive even if the
    // sequence makes them on demand, as a numpy array does.
    return {items[0], items[1]};
}

// A str as UTF-8; lone surrogates (from undecodable file names) have no UTF-8 form.
std::string Text(py::handle value, const char* what) {
    // The size is fetched along with the text so that a zero byte inside it is kept;
    // ResolveUserImage can then refuse it instead of seeing a shortened name.
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (!text) {
        // The Python error must be cleared before another exception replaces it, or it would stay
        // pending after this one was translated.
        PyErr_Clear();
        throw std::invalid_argument(std::string(what) + " is not valid Unicode text");
    }
    // The pointer belongs to the str object, so the text is copied before the caller can let go of
    // it.
    return std::string(text, size_t(size));
}

// Type decides, not content: a str is looked up as a name, and anything else must be a whole
// number.
int PresetArgument(py::handle value) {
    if (py::isinstance<py::str>(value)) return CheckedPreset(Text(value, "the preset name"));
    return CheckedPreset(Integer(value, "preset"));
}

std::pair<int, int> SizeArgument(py::handle value) {
    const auto [w, h] = Pair(value, "size");
    return CheckedSize(Integer(w, "the width"), Integer(h, "the height"));
}

// None gives an unset optional, which means the preset's own value. The same function serves the
// constructor and the setter, so assigning None later returns the effect to the preset's count.
std::optional<int> CountArgument(py::handle value) {
    if (value.is_none()) return std::nullopt;
    return CheckedCount(Integer(value, "count"));
}

std::optional<float> ParticleSizeArgument(py::handle value) {
    if (value.is_none()) return std::nullopt;
    return CheckedParticleSize(Real(value, "particle_size"));
}

// Pair checks the shape, Real the types and CheckedPosition the ranges, so each kind of mistake
// gets a message of its own.
std::optional<std::pair<float, float>> PositionArgument(py::handle value) {
    if (value.is_none()) return std::nullopt;
    const auto [x, y] = Pair(value, "position");
    return CheckedPosition(Real(x, "position x"), Real(y, "position y"));
}

std::optional<std::pair<int, int>> AspectArgument(py::handle value) {
    if (value.is_none()) return std::nullopt;
    const auto [x, y] = Pair(value, "aspect");
    return CheckedAspect(Integer(x, "aspect x"), Integer(y, "aspect y"));
}

// None, the path text every host accepts, or a sequence of (t, x, y).
std::vector<LumivoPathKey> PathArgument(py::handle value) {
    // None is the one input that yields an empty list of keys: an empty sequence and an empty text
    // are both refused below.
    if (value.is_none()) return {};
    if (py::isinstance<py::str>(value)) return ParsedPath(Text(value, "the path"));
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::bytes>(value))
        TypeError("path must be a list of (t, x, y) keys or a text \"T:X,Y ...\", not " + TypeName(value));
    // Comes before the loop so that a sequence of a million items is refused without converting
    // them.
    CheckPathKeyCount(py::len(value));
    std::vector<LumivoPathKey> keys;
    for (py::handle item : value) {
        // A str of three characters has the length of a key and must be ruled out by type.
        if (py::isinstance<py::str>(item) || !py::isinstance<py::sequence>(item) || py::len(item) != 3)
            TypeError("a path key must be (t, x, y), not " + py::repr(item).cast<std::string>());
        const py::sequence key = py::reinterpret_borrow<py::sequence>(item);
        // X and Y are narrowed to float before CheckedPath looks at them, so its finite test sees
        // the values the engine will get. The time stays a double.
        keys.push_back({Real(key[0], "a path key's t"), static_cast<float>(Real(key[1], "a path key's x")),
                        static_cast<float>(Real(key[2], "a path key's y"))});
    }
    return CheckedPath(std::move(keys));
}

// None, one file name, or a sequence of one to three; names are str or os.PathLike.
std::vector<std::filesystem::path> TexturesArgument(py::handle value) {
    if (value.is_none()) return {};
    const py::module_ os = py::module_::import("os");
    std::vector<py::object> names;
    // One name is wrapped into a list so that both forms share the checks below. The str test must
    // come before the sequence branch, which would otherwise take each character for a file name.
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
        names.push_back(py::reinterpret_borrow<py::object>(value));
    } else if (py::isinstance<py::sequence>(value) && !py::isinstance<py::bytes>(value)) {
        for (py::handle item : value)
            names.push_back(py::reinterpret_borrow<py::object>(item));
    } else {
        TypeError("textures must be a file name or a list of one to three, not " + TypeName(value));
    }
    // Counted before any file is searched for or decoded. An empty list is refused, so None is the
    // way to ask for the preset's images.
    if (names.empty() || names.size() > size_t(kMaxTextures))
        throw std::invalid_argument("textures must name one to three image files, not " + std::to_string(names.size()));
    std::vector<std::filesystem::path> resolved;
    for (const py::object& name : names) {
        // os.fspath returns a str unchanged and asks a path object for its text. That may be
        // bytes, and an item that is neither raises a TypeError of its own.
        const py::object path = os.attr("fspath")(name);
        if (!py::isinstance<py::str>(path)) TypeError("an image file name must be a str, not " + TypeName(path));
        resolved.push_back(ResolveUserImage(Text(path, "an image file name"), Source().media));
    }
    return resolved;
}

// Kind and size are both needed: bool arrays also have one-byte items but kind 'b', and int8 has
// kind 'i'.
bool IsUint8(const py::array& array) { return array.dtype().kind() == 'u' && array.dtype().itemsize() == 1; }

// The array as pixels of the effect's frame in this order; refused unless it has that shape.
PixelView DescribeArray(const py::array& array, const EffectRecipe& recipe, ChannelOrder order, const char* what) {
    const int channels = ChannelCount(order);
    const std::string wanted = "(" + std::to_string(recipe.height) + ", " + std::to_string(recipe.width) + ", " +
                               std::to_string(channels) + ")";
    if (!IsUint8(array))
        throw std::invalid_argument(std::string(what) + " must have dtype uint8, not " +
                                    py::str(array.dtype()).cast<std::string>());
    // The number of dimensions is tested first; the shape queries after it are valid only for an
    // array with three.
    if (array.ndim() != 3 || array.shape(0) != recipe.height || array.shape(1) != recipe.width ||
        array.shape(2) != channels) {
        // Written as Python prints a shape, with the trailing comma for a single dimension: (720,)
        // and (720, 1280).
        std::string shape = "(";
        for (py::ssize_t i = 0; i < array.ndim(); ++i)
            shape += (i ? ", " : "") + std::to_string(array.shape(i));
        throw std::invalid_argument(std::string(what) + " must have shape " + wanted + " (height, width, channels) " +
                                    "for this effect and order, not " + shape + (array.ndim() == 1 ? ",)" : ")"));
    }
    PixelView view;
    // The const is cast away because one view type serves both reading and writing. Render checks
    // that out is writable before it gets here. The view holds a bare pointer, so the caller must
    // keep the array alive while it is used.
    view.data = static_cast<uint8_t*>(const_cast<void*>(array.data()));
    view.width = recipe.width;
    view.height = recipe.height;
    // Strides are in bytes and taken from numpy, so slices and flipped arrays work without a copy.
    // A packed 1280-wide rgba frame has 5120, 4 and 1; frame[::-1] has -5120 for the rows, with
    // data pointing at its first row, the last in memory.
    view.rowStride = array.strides(0);
    view.pixelStride = array.strides(1);
    view.channelStride = array.strides(2);
    view.order = order;
    return view;
}

// Expects a tuple or list of three or four items, which Render has checked; more would run past
// the end of channels.
Rgba8 ColourArgument(py::handle value) {
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    // With three items the last entry keeps its 255, so (r, g, b) is an opaque colour.
    uint8_t channels[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < items.size(); ++i) {
        const long long c = Integer(items[i], "a colour channel");
        // Must come before the cast, which would turn 256 into 0.
        if (c < 0 || c > 255)
            throw std::invalid_argument("colour channels run from 0 to 255, not " + std::to_string(c));
        channels[i] = static_cast<uint8_t>(c);
    }
    return Rgba8{channels[0], channels[1], channels[2], channels[3]};
}

ChannelOrder OrderArgument(const std::string& text) {
    if (const auto order = ParseChannelOrder(text)) return *order;
    throw std::invalid_argument("order must be 'rgba', 'bgra', 'rgb' or 'bgr', not '" + text + "'");
}

// All checks and array descriptions happen first, then the drawing without the interpreter lock.
// Returns the array drawn into, which is the caller's own object when out was given.
py::array Render(ScriptEffect& effect, py::handle time, py::handle background, py::handle out,
                 const std::string& orderText) {
    const double seconds = CheckedTime(Real(time, "the time"));
    const ChannelOrder order = OrderArgument(orderText);
    // A copy, so the new array and the shape checks below all go by the same frame size.
    const EffectRecipe recipe = effect.Recipe();

    py::array target;
    if (out.is_none()) {
        target = py::array_t<uint8_t>(
            {py::ssize_t(recipe.height), py::ssize_t(recipe.width), py::ssize_t(ChannelCount(order))});
    } else {
        // Anything but a real array is refused rather than converted: a conversion could draw into
        // a temporary copy and leave the caller's object unchanged.
        if (!py::isinstance<py::array>(out)) TypeError("out must be a numpy array, not " + TypeName(out));
        target = py::reinterpret_borrow<py::array>(out);
        // Has to be tested here, since DescribeArray yields a writable pointer for any array.
        if (!target.writeable()) throw std::invalid_argument("out is read-only");
    }
    const PixelView targetView = DescribeArray(target, recipe, order, "out");

    py::array under; // held while the engine reads it
    FrameBackground frameBackground;
    // Arrays are tested first and always taken as a frame, so a colour given as np.array([255, 0,
    // 0]) is refused for its shape. The frame must have the same channel order as the output.
    if (py::isinstance<py::array>(background)) {
        under = py::reinterpret_borrow<py::array>(background);
        frameBackground = DescribeArray(under, recipe, order, "background");
    } else if (!background.is_none()) {
        // Limiting the length to 3 or 4 is what keeps ColourArgument inside its four channels.
        const bool colour = (py::isinstance<py::tuple>(background) || py::isinstance<py::list>(background)) &&
                            (py::len(background) == 3 || py::len(background) == 4);
        if (!colour)
            TypeError("background must be None (transparent), a colour (r, g, b) or (r, g, b, a), or an array of "
                      "the frame's shape, not " +
                      TypeName(background));
        frameBackground = ColourArgument(background);
    }
    {
        // No Python object may be touched inside this block. target and under were declared
        // outside it, so they keep the pixels alive during the drawing and are released after the
        // lock is held again, also when Render throws.
        py::gil_scoped_release unlocked;
        effect.Render(seconds, frameBackground, targetView);
    }
    return target;
}

py::tuple PairObject(std::pair<float, float> pair) { return py::make_tuple(pair.first, pair.second); }

// Strict on purpose of the test: 0, 1 and other truthy objects are refused, so a value put in the
// wrong place does not pass as a flag.
bool Flag(py::handle value, const char* what) {
    if (!PyBool_Check(value.ptr())) TypeError(std::string(what) + " must be True or False, not " + TypeName(value));
    return value.ptr() == Py_True;
}

// A property's setter: the value read with the interpreter lock held, the recipe changed
// without it (a render on another thread may hold the effect meanwhile).
template <class Parse, class Assign> auto Setter(Parse parse, Assign assign) {
    return [parse, assign](ScriptEffect& effect, py::handle value) {
        // Everything that may throw over a bad value happens here, before the recipe is touched,
        // so a refused assignment leaves the effect as it was. The result must hold no Python
        // objects, because it is moved while the lock is released.
        auto parsed = parse(value);
        py::gil_scoped_release unlocked;
        effect.Change([&](EffectRecipe& recipe) {
            // Most properties name the one member they set. The size fills two members at once and
            // passes a function instead.
            if constexpr (std::is_member_object_pointer_v<Assign>)
                recipe.*assign = std::move(parsed);
            else
                assign(recipe, std::move(parsed));
        });
    };
}

} // namespace
} // namespace lumivo::python

PYBIND11_MODULE(_lumivo, m) {
    using namespace lumivo::python;
    m.doc() = "The engine behind the lumivo package; use lumivo.Effect.";
    // Called for its effect: the engine is loaded during import, so a missing library is reported
    // there and not at the first Effect.
    Source();

    // Without this, ImageNotFound would reach Python as a RuntimeError, its base class. Other
    // exceptions leave the rethrow uncaught, and pybind11 offers them to the translators
    // registered before this one.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const ImageNotFound& error) {
            // Called with three arguments, FileNotFoundError fills its errno, strerror and
            // filename attributes, so scripts can handle it like one raised by open().
            const py::object exception =
                py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(ENOENT, error.what(), error.fileName);
            PyErr_SetObject(PyExc_FileNotFoundError, exception.ptr());
        }
    });

    // Names are added in index order, so a name's place in PRESETS is also the index the preset
    // argument accepts.
    py::list names;
    for (int i = 0; i < lumivo::host::kPresetCount; ++i)
        names.append(std::string(lumivo::host::PresetName(i)));
    m.attr("PRESETS") = py::tuple(names);
    m.attr("MAX_SIDE") = kMaxFrameSide;
    m.attr("__version__") = LUMIVO_VERSION;
    // Where the engine and the images were found, for diagnostics.
    m.attr("engine_library") = Source().library->Path();
    py::list media;
    for (const auto& directory : Source().media)
        media.append(directory.string());
    m.attr("media_directories") = py::tuple(media);

    // The getters work on copies from Recipe(), so what they return does not change with the
    // effect. The setters go through Setter and use the same argument functions as the
    // constructor, so a value is judged alike in both places.
    py::class_<ScriptEffect>(m, "Effect")
        .def(py::init([](py::handle preset, py::handle size, py::handle duration, py::handle count,
                         py::handle particleSize, py::handle position, py::handle textures, py::handle aspect,
                         py::handle path, py::handle pathSmooth, py::handle preroll) {
                 // Filled in completely before the effect exists: the first bad argument throws
                 // and nothing is left half built.
                 EffectRecipe recipe;
                 recipe.preset = PresetArgument(preset);
                 std::tie(recipe.width, recipe.height) = SizeArgument(size);
                 recipe.duration = CheckedDuration(Real(duration, "duration"));
                 recipe.count = CountArgument(count);
                 recipe.particleSize = ParticleSizeArgument(particleSize);
                 recipe.position = PositionArgument(position);
                 recipe.textures = TexturesArgument(textures);
                 recipe.aspect = AspectArgument(aspect);
                 recipe.path = PathArgument(path);
                 recipe.pathSmooth = Flag(pathSmooth, "path_smooth");
                 recipe.preroll = CheckedPreroll(Real(preroll, "preroll"));
                 // From here on no Python object is used, so the lock can go while the effect is
                 // made. It is taken back when this goes out of scope, before pybind11 wraps the
                 // returned pointer.
                 py::gil_scoped_release unlocked;
                 return std::make_unique<ScriptEffect>(Source(), std::move(recipe));
             }),
             "preset"_a = "Fountain", "size"_a = py::make_tuple(1280, 720), "duration"_a = 8.0, "count"_a = py::none(),
             "particle_size"_a = py::none(), "position"_a = py::none(), "textures"_a = py::none(),
             "aspect"_a = py::none(), "path"_a = py::none(), "path_smooth"_a = false, "preroll"_a = 0.0)
        .def("render", &Render, "t"_a, "background"_a = py::none(), "out"_a = py::none(), py::kw_only(),
             "order"_a = "rgba")
        .def_property(
            "preset", [](const ScriptEffect& e) { return std::string(lumivo::host::PresetName(e.Recipe().preset)); },
            Setter(PresetArgument, &EffectRecipe::preset))
        .def_property(
            "size", [](const ScriptEffect& e) { return py::make_tuple(e.Recipe().width, e.Recipe().height); },
            Setter(SizeArgument, [](EffectRecipe& r, std::pair<int, int> size) { std::tie(r.width, r.height) = size; }))
        .def_property_readonly("width", [](const ScriptEffect& e) { return e.Recipe().width; })
        .def_property_readonly("height", [](const ScriptEffect& e) { return e.Recipe().height; })
        .def_property(
            "duration", [](const ScriptEffect& e) { return e.Recipe().duration; },
            Setter([](py::handle v) { return CheckedDuration(Real(v, "duration")); }, &EffectRecipe::duration))
        .def_property(
            "preroll", [](const ScriptEffect& e) { return e.Recipe().preroll; },
            Setter([](py::handle v) { return CheckedPreroll(Real(v, "preroll")); }, &EffectRecipe::preroll))
        .def_property(
            "count",
            [](const ScriptEffect& e) {
                // Recipe() is called once, so the test and the value come from the same state. The
                // preset is consulted only when the script has set no count.
                const EffectRecipe r = e.Recipe();
                return r.count ? *r.count : e.Preset().count;
            },
            Setter(CountArgument, &EffectRecipe::count))
        .def_property(
            "particle_size",
            [](const ScriptEffect& e) {
                // The size is held as a 32-bit float, so a script that sets 0.1 reads back about
                // 0.10000000149.
                const EffectRecipe r = e.Recipe();
                return r.particleSize ? *r.particleSize : e.Preset().particleSize;
            },
            Setter(ParticleSizeArgument, &EffectRecipe::particleSize))
        .def_property(
            "position",
            [](const ScriptEffect& e) {
                const EffectRecipe r = e.Recipe();
                return PairObject(r.position ? *r.position : e.Preset().position);
            },
            Setter(PositionArgument, &EffectRecipe::position))
        .def_property(
            "textures",
            [](const ScriptEffect& e) {
                const EffectRecipe r = e.Recipe();
                py::list names;
                // The two cases differ in form: the preset's images are given by the names it
                // uses, a script's own as the paths they were resolved to.
                if (r.textures.empty()) {
                    for (const std::string& name : e.Preset().textures)
                        names.append(name);
                } else {
                    for (const auto& path : r.textures)
                        names.append(path.string());
                }
                return py::tuple(names);
            },
            Setter(TexturesArgument, &EffectRecipe::textures))
        .def_property(
            "aspect",
            [](const ScriptEffect& e) {
                // Shows the aspect in use, so an unset one reads as the reduced frame size and
                // changes along with size. An explicit (32, 18) reads back unreduced.
                const auto [x, y] = EffectiveAspect(e.Recipe());
                return py::make_tuple(x, y);
            },
            Setter(AspectArgument, &EffectRecipe::aspect))
        .def_property(
            "path",
            [](const ScriptEffect& e) -> py::object {
                const EffectRecipe r = e.Recipe();
                // None and the tuple below are both forms PathArgument accepts, so a path read
                // from one effect can be assigned to another. The two results have different
                // types, hence the lambda's stated return type.
                if (r.path.empty()) return py::none();
                py::list keys;
                for (const LumivoPathKey& key : r.path)
                    keys.append(py::make_tuple(key.Time, key.X, key.Y));
                return py::tuple(keys);
            },
            Setter(PathArgument, &EffectRecipe::path))
        .def_property(
            "path_smooth", [](const ScriptEffect& e) { return e.Recipe().pathSmooth; },
            Setter([](py::handle v) { return Flag(v, "path_smooth"); }, &EffectRecipe::pathSmooth));
}
