"""Printer simulator: a label printer behind a Wine COM port, and the decoder
of the printer command stream."""
from .decoder import Label, StreamDecoder, decode_stream  # noqa: F401
from .sim import PrinterSim  # noqa: F401
