#pragma once
// Hand-written ".gui" documents the GUI tests load: a version 7 screen with
// every frame type, atlases, a font, layout keys and effect records, and small
// version 4 and version 5 files. Image and atlas names are written as
// "%DIR%/name" where a test needs real files (it replaces %DIR% with its
// folder).

#include <string>

namespace GuiFixtures
{

// Root 1920 x 1080 (relative size 1 x 1). A rounded panel, a nine-patch button
// from the atlas, an atlas image sized from its entry, a text, a list with its
// template, a check box, an edit box, a combo box, an editor-only frame that is
// never created, and a frame with two layout keys and two effect records.
inline std::string V7(const std::string& dir = ".")
{
    std::string t = R"(<Gui Ver="7" Uid="40" Cursor="%DIR%/cursor.png">
  <Atlases>
    <Atlas Name="%DIR%/atlas.png" Width="256" Height="128">
      <Image Name="button" x="0" y="0" w="64" h="32"/>
      <Image Name="star" x="64" y="0" w="64" h="32"/>
    </Atlas>
    <Atlas Name="%DIR%/unused.png" Width="8" Height="8"/>
  </Atlases>
  <Fonts>
    <Font Slot="0" Name="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"/>
  </Fonts>
  <Frame Name="Root" FrameFlags="48" Uid="1">
    <Keys><Key Flags="37"/></Keys>
    <Children Count="10">
      <Frame Name="Panel" CornerRadius="12" Uid="2" Col="40 90 200 255">
        <Keys><Key Pos="100 100" Size="300 200"/></Keys>
      </Frame>
      <Frame Name="OkButton" HotResize="10" FrameFlags="120" Patch9="8" Uid="3" Col="255 255 255" ColHot="255 200 0 255" Img="button">
        <Keys><Key Pos="500 100" Size="120 48"/></Keys>
        <Effects>
          <Effect1 ID="0" Type="1" ActivationType="0" Name="Grow"/>
        </Effects>
      </Frame>
      <Frame Name="Star" Uid="4" Img="star">
        <Keys><Key Pos="700 100"/></Keys>
      </Frame>
      <Text Name="Title" Uid="5" Text="Hello" Font="0" Align="18" FontSize="40" Wrap="true" Col="0 0 0 255">
        <Keys><Key Flags="10" Pos="20 20" Size="400 60"/></Keys>
      </Text>
      <List Name="Items" Uid="6" ClipRect="1 2 3 4" Direction="0">
        <Keys><Key Pos="900 100" Size="200 300"/></Keys>
        <Children>
          <Frame Name="Item" Uid="7"/>
        </Children>
      </List>
      <CheckBox Name="Check" Uid="8" FrameFlags="16508" CheckBoxGroup="2" ImgChecked="star">
        <Keys><Key Pos="1200 100" Size="32 32"/></Keys>
      </CheckBox>
      <EditBox Name="NameBox" Uid="9" FrameFlags="124" Descriptive="Your name" MaxChars="12" ShowCursor="false" Clamp="true" ClampMin="0.5" ClampMax="2">
        <Keys><Key Pos="1300 100" Size="140 40"/></Keys>
      </EditBox>
      <ComboBox Name="Combo" Uid="10">
        <Keys><Key Pos="1500 100"/></Keys>
      </ComboBox>
      <Frame Name="EditorOnly" FrameFlags="117" Uid="11">
        <Children><Frame Name="UnderEditorOnly" Uid="12"/></Children>
      </Frame>
      <Frame Name="Slider" Uid="13" Blend="Add" CanTriggerParentEffect="false">
        <Keys Count="2"><Key Flags="48" Pos="0.1 0.333333" Size="0.25 0.0625"/><Key Pos="5 6"/></Keys>
        <Effects>
          <Effect1 ID="0" Type="0" ActivationType="1" Name="Slide"/>
          <Effect2 ID="1" Type="3" ActivationType="0" Name="Fade"/>
        </Effects>
      </Frame>
    </Children>
  </Frame>
</Gui>
)";
    for (size_t p = t.find("%DIR%"); p != std::string::npos; p = t.find("%DIR%", p))
        t.replace(p, 5, dir);
    return t;
}

// Version 4: the layout lives in the flag word (bit 13 relative position, bit 8
// anchored left) and every element child is a child record.
inline const char* V4()
{
    return R"(<Gui Ver="4" Uid="3">
  <Frame Name="Root" FrameFlags="8564" PosRel="0.25 0.5" Size="300 200" Uid="1">
    <Frame Name="Child" FrameFlags="116" Pos="10 20" Size="30 40" Uid="2"/>
  </Frame>
</Gui>
)";
}

// Version 5: the legacy bit 1 and a legacy anchor bit that the reader clears, a
// blend by flag bit 7, and image names taken as given.
inline const char* V5()
{
    return R"(<Gui Ver="5" Uid="2">
  <Frame Name="Root" FrameFlags="758" Blend="Add" Uid="1" Img="plain.png">
    <Keys><Key Pos="3 4"/></Keys>
  </Frame>
</Gui>
)";
}

// Every effect type with its keys and attached entries: a panel that sweeps
// and fades two labels, a button that grows and pushes a neighbour aside, three
// radio buttons with a marker, and a switch that shows, hides, enables and
// disables frames.
inline const char* Effects()
{
    return R"(<Gui Ver="7" Uid="30">
  <Frame Name="Root" FrameFlags="48" Uid="1">
    <Keys><Key Flags="37"/></Keys>
    <Children Count="9">
      <Frame Name="Panel" Uid="2">
        <Keys><Key Pos="100 100" Size="400 300"/></Keys>
        <Effects>
          <Effect1 ID="0" Type="0" ActivationType="1" Name="Slide" InterpolationSpeed="10" NumAttachedFrames="2" SweepSimultaneously="true" AlphaFade="true">
            <AttachedFrames>
              <AttachedFrame1 StartPosition="0 0" EndPosition="0.5 0.25" AlphaStart="255" AlphaEnd="128" FrameUid="3"/>
              <AttachedFrame2 StartPosition="0.1 0.1" EndPosition="0.2 0.2" FrameUid="4"/>
            </AttachedFrames>
          </Effect1>
          <Effect2 ID="1" Type="3" ActivationType="0" Name="Fade" NumAttachedFrames="1">
            <AttachedFrames><AttachedFrame1 AlphaStart="255" AlphaEnd="0" FrameUid="3"/></AttachedFrames>
          </Effect2>
        </Effects>
      </Frame>
      <Frame Name="LabelA" Uid="3"><Keys><Key Flags="21" Pos="0 0" Size="50 20"/></Keys></Frame>
      <Frame Name="LabelB" Uid="4"><Keys><Key Flags="21" Pos="0.1 0.1" Size="50 20"/></Keys></Frame>
      <Frame Name="Grow" Uid="5">
        <Keys><Key Pos="600 100" Size="100 40"/></Keys>
        <Effects>
          <Effect1 ID="0" Type="2" ActivationType="0" Name="Push" ScalePercentage="50" NumAttachedFrames="1" HorizontalSweep="-1" FrameToScaleUid="5">
            <AttachedFrames><AttachedFrame1 FrameUid="4"/></AttachedFrames>
          </Effect1>
          <Effect2 ID="1" Type="1" ActivationType="1" Name="Scale" ScalePercentage="20" AlphaPercentage="-50" NumAttachedFrames="2" AlphaFade="true">
            <AttachedFrames><AttachedFrame1 FrameUid="5" ScaleUp="true"/><AttachedFrame2 FrameUid="2" ScaleUp="false"/></AttachedFrames>
          </Effect2>
        </Effects>
      </Frame>
      <Frame Name="Radios" Uid="6">
        <Keys><Key Pos="100 500" Size="400 100"/></Keys>
        <Children Count="4">
          <CheckBox Name="R1" Uid="7" CheckBoxGroup="1" FrameFlags="16508"><Keys><Key Pos="0 0" Size="40 40"/></Keys></CheckBox>
          <CheckBox Name="R2" Uid="8" CheckBoxGroup="1" FrameFlags="124"><Keys><Key Pos="100 0" Size="40 40"/></Keys></CheckBox>
          <CheckBox Name="R3" Uid="9" CheckBoxGroup="1" FrameFlags="124"><Keys><Key Pos="200 0" Size="40 40"/></Keys></CheckBox>
          <Frame Name="Marker" Uid="10"><Keys><Key Size="20 20"/></Keys></Frame>
        </Children>
        <Effects>
          <Effect1 ID="0" Type="4" ActivationType="0" Name="Mark" MarkerPosition="0 0" MarkerFrameUid="10" NumAttachedRadioButtons="3">
            <AttachedRadioButtons RadioButton1Uid="7" RadioButton2Uid="8" RadioButton3Uid="9"/>
          </Effect1>
        </Effects>
      </Frame>
      <Frame Name="Switch" Uid="11">
        <Keys><Key Pos="800 100" Size="50 50"/></Keys>
        <Effects>
          <Effect1 ID="0" Type="5" ActivationType="1" Name="Toggle" NumAttachedFrames="3">
            <AttachedFrames>
              <AttachedFrame1 Modifier="5" FrameUid="12"/>
              <AttachedFrame2 Modifier="10" FrameUid="13"/>
              <AttachedFrame3 Modifier="3" FrameUid="14"/>
            </AttachedFrames>
          </Effect1>
        </Effects>
      </Frame>
      <Frame Name="M5" Uid="12" FrameFlags="68"/>
      <Frame Name="M10" Uid="13"/>
      <Frame Name="M3" Uid="14" FrameFlags="68"/>
    </Children>
  </Frame>
</Gui>
)";
}

}  // namespace GuiFixtures
