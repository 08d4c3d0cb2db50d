<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CalibScannerProxy</name>
    <message>
        <source>设备未支持</source>
        <translation>Device not supported</translation>
    </message>
    <message>
        <source>当前设备未支持标定</source>
        <translation>This device does not support calibration.</translation>
    </message>
    <message>
        <source>确定2</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Wi-Fi模式不支持标定</source>
        <translation>Calibration is not supported in Wi-Fi mode</translation>
    </message>
    <message>
        <source>请使用USB连接扫描仪后进行标定</source>
        <translation>Connect the scanner by USB, then calibrate it.</translation>
    </message>
    <message>
        <source>确定退出标定</source>
        <translation>Quit calibration</translation>
    </message>
    <message>
        <source>点击确定将退出当前标定，已采集的数据将不会保存</source>
        <translation>Click OK to quit the current calibration. The data collected so far will not be saved.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CalibStepGuides</name>
    <message>
        <source>请水平放置标定板，手持扫描仪将红色游标移入白色指示位置</source>
        <translation>Lay the calibration board flat. Holding the scanner, move the red cursor into the white target.</translation>
    </message>
    <message>
        <source>请将标定板背面支架支起，以左高右低的姿态放置</source>
        <translation>Raise the stand on the back of the board and place the board high on the left and low on the right.</translation>
    </message>
    <message>
        <source>请将标定板顺时针旋转90°，以近低远高的姿态放置</source>
        <translation>Turn the board 90° clockwise and place it low at the near side and high at the far side.</translation>
    </message>
    <message>
        <source>请将标定板顺时针旋转90°，以左低右高的姿态放置</source>
        <translation>Turn the board 90° clockwise and place it low on the left and high on the right.</translation>
    </message>
    <message>
        <source>请将标定板顺时针旋转90°，以近高远低的姿态放置</source>
        <translation>Turn the board 90° clockwise and place it high at the near side and low at the far side.</translation>
    </message>
    <message>
        <source>请将扫描仪对准中心十字，将扫描仪向左倾斜30°，沿倾斜线移动扫描仪</source>
        <translation>Aim the scanner at the centre cross, tilt it 30° to the left and move it along the tilt line.</translation>
    </message>
    <message>
        <source>请将扫描仪对准中心十字，将扫描仪向右倾斜30°，沿倾斜线移动扫描仪</source>
        <translation>Aim the scanner at the centre cross, tilt it 30° to the right and move it along the tilt line.</translation>
    </message>
    <message>
        <source>请将扫描仪对准中心十字，将扫描仪向前俯30，沿倾斜线移动扫描仪</source>
        <translation>Aim the scanner at the centre cross, tilt it 30° forward and move it along the tilt line.</translation>
    </message>
    <message>
        <source>请将扫描仪对准中心十字，将扫描仪向后仰30°，沿倾斜线移动扫描仪</source>
        <translation>Aim the scanner at the centre cross, tilt it 30° backward and move it along the tilt line.</translation>
    </message>
    <message>
        <source>将手柄向左旋转30°，往左移动至五个大圆出现在相机中，沿倾斜线移动相机</source>
        <translation>Turn the handle 30° to the left, move left until the five large circles are in the camera's view, and move the camera along the tilt line.</translation>
    </message>
    <message>
        <source>回到垂直位置后，将手柄向右旋转30°，往右移动至五个大圆出现在相机中，沿倾斜线移动相机</source>
        <translation>Back in the upright position, turn the handle 30° to the right, move right until the five large circles are in the camera's view, and move the camera along the tilt line.</translation>
    </message>
    <message>
        <source>回到垂直位置后，将扫描仪向前俯30°，往前移动至五个大圆出现在相机中，沿倾斜线移动相机</source>
        <translation>Back in the upright position, tilt the scanner 30° forward, move forward until the five large circles are in the camera's view, and move the camera along the tilt line.</translation>
    </message>
    <message>
        <source>回到垂直位置后，将扫描仪向后仰30°，往后移动至五个大圆出现在相机中，沿倾斜线移动相机</source>
        <translation>Back in the upright position, tilt the scanner 30° backward, move backward until the five large circles are in the camera's view, and move the camera along the tilt line.</translation>
    </message>
    <message>
        <source>水平放置</source>
        <translation>Flat</translation>
    </message>
    <message>
        <source>左高右低</source>
        <translation>Left high, right low</translation>
    </message>
    <message>
        <source>近低远高</source>
        <translation>Near low, far high</translation>
    </message>
    <message>
        <source>左低右高</source>
        <translation>Left low, right high</translation>
    </message>
    <message>
        <source>近高远低</source>
        <translation>Near high, far low</translation>
    </message>
    <message>
        <source>垂直</source>
        <translation>Upright</translation>
    </message>
    <message>
        <source>左侧</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右侧</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>前侧</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>后侧</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>请在正常的室内照明环境操作，避免过亮或过暗的照明环境</source>
        <translation>Work under normal indoor lighting; avoid lighting that is too bright or too dark.</translation>
    </message>
    <message>
        <source>高度调节是指调节扫描仪与标定板之间的距离，使红色游标移入白色指示位置</source>
        <translation>Height adjustment: change the distance between the scanner and the board until the red cursor is inside the white target.</translation>
    </message>
    <message>
        <source>相机倾斜调节指的是调整相机左右倾斜角度的操作，需要将相机倾斜角保持在0°</source>
        <translation>Tilt adjustment sets the camera's left-right tilt; keep the tilt at 0°.</translation>
    </message>
    <message>
        <source>相机俯仰调节指的是调整相机前后俯仰角度的操作，需要将相机俯仰角保持在0°</source>
        <translation>Pitch adjustment sets the camera's front-back pitch; keep the pitch at 0°.</translation>
    </message>
    <message>
        <source>相机倾斜调节指的是调整相机左右倾斜角度的操作，请根据提示将红色游标移入白色指示位置</source>
        <translation>Tilt adjustment sets the camera's left-right tilt; follow the prompts and move the red cursor into the white target.</translation>
    </message>
    <message>
        <source>相机俯仰调节指的是调整相机前后俯仰角度的操作，请根据提示将红色游标移入白色指示位置</source>
        <translation>Pitch adjustment sets the camera's front-back pitch; follow the prompts and move the red cursor into the white target.</translation>
    </message>
    <message>
        <source>将四块标定板按图中所示形状摆放，将QUENDA相机对准十字中心进行远景相机精度检测</source>
        <translation>Lay out the four calibration boards as the picture shows and aim the QUENDA camera at the centre cross for the far-camera precision check.</translation>
    </message>
    <message>
        <source>将一块标定板按图中所示形状摆放，将QUENDA相机对准板中心</source>
        <translation>Lay out one calibration board as the picture shows and aim the QUENDA camera at the centre of the board.</translation>
    </message>
</context>
</TS>
