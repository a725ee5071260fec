"""Design bounds (x, y, w, h) of the window's controls on the 1914 x 1522 panel.

The background generator paints its slots, scales, windows and captions from these
bounds, and the preview pastes the control images at them, so the artwork lines up
with the controls that the editor places over it.
"""

PANEL_W, PANEL_H = 1914, 1522

FADERS = {  # name: (x, y, w, h, strip file, frame w, frame h, caption)
    "bit": (166, 296, 143, 474, "Fader_Bit_143x474px.png", 143, 474, "BITS"),
    "rate": (376, 296, 142, 474, "Fader_Sample Rate_142x474px.png", 142, 474, "SAMPLE RATE"),
    "shift": (587, 296, 142, 474, "Fader_Shift_142x472px.png", 142, 472, "SHIFT"),
    "drive": (799, 296, 142, 474, "Fader_Drive_142x474px.png", 142, 474, "DRIVE"),
    "width": (1008, 296, 142, 474, "Fader_Width_142x474px.png", 142, 474, "WIDTH"),
}

VALUE_LABELS = {  # the fader value read-outs
    "bit": (150, 224, 200, 40),
    "rate": (358, 224, 200, 40),
    "shift": (565, 224, 200, 40),
    "drive": (770, 224, 200, 40),
    "width": (977, 224, 200, 40),
}

KNOBS = {  # name: (x, y, w, h, strip file)
    "lowCut": (1329, 276, 153, 153, "Knob_Low CutOff_153x153px.png"),
    "lowRes": (1592, 201, 155, 154, "Knob_Low Res_155x154px.png"),
    "highCut": (1328, 643, 154, 152, "Knob_High CutOff_154x152px.png"),
    "highRes": (1592, 565, 155, 151, "Knob_High Res_155x151px.png"),
    "mix": (1590, 885, 173, 149, "Knob_Mix_173x149px.png"),
    "input": (1325, 935, 166, 151, "Knob_Input_166x151px.png"),
    "output": (1325, 1168, 165, 151, "Knob_Output_165x151px.png"),
}

PRESET_BOX = (170, 1316, 350, 40)
ICONS = {
    "save": (649, 1314, 44, 44, "Save_Icon.png"),
    "delete": (721, 1314, 44, 44, "Delete_Icon.png"),
    "left": (548, 1324, 20, 25, "Left_Icon.png"),
    "right": (578, 1324, 20, 25, "Right_Icon.png"),
}

SWITCHES = {  # name: (x, y, w, h, file, frame height)
    "lpf": (1736, 427, 75, 75, "HighLow Pass_Switch.png", 75),
    "hpf": (1458, 535, 75, 75, "HighLow Pass_Switch.png", 75),
    "power": (920, 1269, 137, 137, "Power_Switch.png", 117),
    "machinePower": (128, 847, 117, 146, "Machine_Switch.png", 146),
    "disk": (141, 1082, 618, 173, "DiskDrive_618x173px.png", 173),
}

MACHINE_BUTTONS = {  # letter: (x, y, w, h, file)
    "A": (248, 831, 167, 178, "MachineButton_A_167x178px.png"),
    "B": (390, 831, 178, 178, "MachineButton_B_178x178px.png"),
    "C": (544, 831, 178, 178, "MachineButton_C_178x178px.png"),
    "D": (697, 831, 178, 178, "MachineButton_D_178x178px.png"),
    "E": (848, 831, 178, 178, "MachineButton_E_178x178px.png"),
    "F": (999, 831, 178, 178, "MachineButton_F_178x178px.png"),
}

METER = (1599, 1097, 156, 274)
METER_LEFT_COLUMNS = (38, 75)
METER_RIGHT_COLUMNS = (78, 115)
METER_BOTTOM_ROW, METER_TOP_ROW, METER_STEPS = 252, 22, 14

# Knob pointer sweep: frame 0 at the minimum, frame 128 at the maximum.
KNOB_START_DEG, KNOB_END_DEG = -135.0, 135.0
FRAMES = 129


def knob_geometry(w, h):
    """Centre and body radius of a knob inside its frame."""
    s = min(w, h)
    return w / 2.0, h / 2.0, s * 0.335


def fader_travel(frame_h):
    """Cap centre row at the minimum (bottom) and at the maximum (top) of a fader."""
    return frame_h - 64.0, 64.0


METER_GAP = 1.75


def meter_step_rows(k):
    """Top and bottom edges (in rows, bottom exclusive) of the lit part of meter step k,
    1 = lowest. The fourteen steps of 16.5 rows fill rows 22 to 252 inclusive; each
    step above the lowest leaves a small gap below itself."""
    step = (METER_BOTTOM_ROW + 1 - METER_TOP_ROW) / METER_STEPS
    bottom = METER_BOTTOM_ROW + 1 - (k - 1) * step
    top = METER_BOTTOM_ROW + 1 - k * step
    return top, bottom - (METER_GAP if k > 1 else 0.0)
