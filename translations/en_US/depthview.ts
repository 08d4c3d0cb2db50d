<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DepthCameraView</name>
    <message>
        <source>曝光</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>相机参数</source>
        <translation>Camera parameters</translation>
    </message>
    <message>
        <source>相机曝光</source>
        <translation>Camera exposure</translation>
    </message>
    <message>
        <source>激光器亮度</source>
        <translation>Laser brightness</translation>
    </message>
    <message>
        <source>深度相机</source>
        <translation>Depth camera</translation>
    </message>
    <message>
        <source>补光灯开启/关闭</source>
        <translation>Fill light on/off</translation>
    </message>
    <message>
        <source>自动曝光开启/关闭</source>
        <translation>Automatic exposure on/off</translation>
    </message>
    <message>
        <source>旋转相机</source>
        <translation>Rotate camera</translation>
    </message>
    <message>
        <source>可通过扫描仪“+ -”直接调整参数</source>
        <translation>Adjust with the scanner's + and - keys</translation>
    </message>
    <message>
        <source>深度相机当前处于自动曝光模式</source>
        <translation>The depth camera is in automatic exposure</translation>
    </message>
    <message>
        <source>深度相机曝光已达最大值</source>
        <translation>Depth camera exposure is at its maximum</translation>
    </message>
    <message>
        <source>深度相机曝光已达最小值</source>
        <translation>Depth camera exposure is at its minimum</translation>
    </message>
    <message>
        <source>减少深度相机曝光</source>
        <translation>Depth camera exposure down</translation>
    </message>
    <message>
        <source>增加深度相机曝光</source>
        <translation>Depth camera exposure up</translation>
    </message>
    <message>
        <source>激光器亮度已达最大值</source>
        <translation>Laser brightness is at its maximum</translation>
    </message>
    <message>
        <source>激光器亮度已达最小值</source>
        <translation>Laser brightness is at its minimum</translation>
    </message>
    <message>
        <source>减少激光器亮度</source>
        <translation>Laser brightness down</translation>
    </message>
    <message>
        <source>增加激光器亮度</source>
        <translation>Laser brightness up</translation>
    </message>
    <message>
        <source>扫描参数未能及时更新，请重新设置扫描参数</source>
        <translation>The scan parameters were not refreshed in time; please set them again</translation>
    </message>
    <message>
        <source>远近相机切换超时</source>
        <translation>Switching between the near and far camera timed out</translation>
    </message>
    <message>
        <source>数码变焦</source>
        <translation>Digital zoom</translation>
    </message>
    <message>
        <source>点击放大图像大小，方便捕捉模型局部细节</source>
        <translation>Click to enlarge the picture and catch the model's fine details</translation>
    </message>
    <message>
        <source>曝光值</source>
        <translation>Exposure value</translation>
    </message>
    <message>
        <source>补光灯亮度</source>
        <translation>Fill light brightness</translation>
    </message>
</context>
</TS>
